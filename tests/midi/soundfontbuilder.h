#pragma once

#include "tests/midi/midifilebuilder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Writes tiny SoundFonts byte by byte for the synthesiser's tests.
namespace miditest {

// A SoundFont of one instrument, a looped sine: `program` of `bank` (128: the
// drum kits), of `period` samples at 44.1 kHz (100: 441 Hz) and `amplitude`
// out of 32767, so that SoundFonts made with other values sound apart.
inline Bytes tinySoundFont(int bank, int program, int period = 100, int amplitude = 12000)
{
    const auto le16 = [](int v) { return Bytes{std::uint8_t(v), std::uint8_t(v >> 8)}; };
    const auto name = [](const char *text) {
        Bytes out(20, 0);
        std::copy(text, text + std::strlen(text), out.begin());
        return out;
    };
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes &part : parts)
            append(out, part);
        return out;
    };
    const auto list = [&](const char *type, const Bytes &body) {
        return riffChunk("LIST", join({Bytes(type, type + 4), body}));
    };
    // The loop, from sample 100 to 100 before the end, holds whole periods of
    // the usual lengths (100, 50, 25...): it plays on without a click.
    constexpr int frames = 2000;
    Bytes samples;
    for (int i = 0; i < frames; ++i)
        append(samples, le16(int(std::lround(amplitude * std::sin(2 * M_PI * i / period)))));
    append(samples, Bytes(2 * 46, 0)); // the padding every sample is followed by

    const Bytes info = list("INFO",
                            join({riffChunk("ifil", join({le16(2), le16(1)})),
                                  riffChunk("isng", Bytes{'E', 'M', 'U', '8', '0', '0', '0', 0}),
                                  riffChunk("INAM", Bytes{'T', 'i', 'n', 'y', 0, 0})}));
    const Bytes sdta = list("sdta", riffChunk("smpl", samples));
    const Bytes zero32 = le32(0);
    const Bytes pdta =
        list("pdta",
             join({riffChunk("phdr",
                             join({name("Tiny"), le16(program), le16(bank), le16(0), zero32, zero32, zero32,
                                   name("EOP"), le16(0), le16(0), le16(1), zero32, zero32, zero32})),
                   riffChunk("pbag", join({le16(0), le16(0), le16(1), le16(0)})), riffChunk("pmod", Bytes(10, 0)),
                   riffChunk("pgen", join({le16(41), le16(0), le32(0)})), // the instrument
                   riffChunk("inst", join({name("Tiny"), le16(0), name("EOI"), le16(1)})),
                   riffChunk("ibag", join({le16(0), le16(0), le16(2), le16(0)})), riffChunk("imod", Bytes(10, 0)),
                   riffChunk("igen", join({le16(54), le16(1), le16(53), le16(0), le32(0)})), // looped, sample 0
                   riffChunk("shdr",
                             join({name("Tiny"), le32(0), le32(frames), le32(100), le32(frames - 100), le32(44100),
                                   Bytes{69, 0}, le16(0), le16(1), name("EOS"), Bytes(26, 0)}))}));
    return riffChunk("RIFF", join({Bytes{'s', 'f', 'b', 'k'}, info, sdta, pdta}));
}

// Writes `soundFont` to `sf2Path`, then its SF3 form (Ogg Vorbis samples) to
// `sf3Path` with Debian's sf3convert, quietly; false when either fails, or
// when threads of the test run: ThreadSanitizer would stop watching the main
// thread once a program is started.
inline bool writeSf3(const Bytes &soundFont, const std::string &sf2Path, const std::string &sf3Path)
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    if (std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)) != 1)
        return false;
    std::ofstream sf2(sf2Path, std::ios::binary);
    sf2.write(reinterpret_cast<const char *>(soundFont.data()), std::streamsize(soundFont.size()));
    sf2.close();
    if (!sf2)
        return false;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "sf3convert", compress = "-z", in = sf2Path, out = sf3Path;
    char *arguments[] = {program.data(), compress.data(), in.data(), out.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sf3convert", &quiet, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::ifstream(sf3Path).good();
}

} // namespace miditest
