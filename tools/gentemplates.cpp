// Writes the twenty template WAV files from which the recorder takes its format:
// m811.wav ... s1648.wav, "m" one channel or "s" two, 8-bit unsigned or 16-bit
// signed PCM, at the rate the name's last two digits stand for.
#include <sndfile.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rate {
    const char *suffix;
    int hertz;
};

constexpr std::array<Rate, 5> rates{{{"11", 11025}, {"22", 22050}, {"32", 32000}, {"44", 44100}, {"48", 48000}}};

bool writeTemplate(const std::string &path, int channels, int bits, int hertz)
{
    SF_INFO info{};
    info.samplerate = hertz;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "gentemplates: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // A tenth of a second of silence: only the format matters.
    const std::vector<short> silence(static_cast<size_t>(hertz / 10 * channels), 0);
    const sf_count_t frames = hertz / 10;
    const bool written = sf_writef_short(file, silence.data(), frames) == frames;
    const bool closed = sf_close(file) == 0;
    if (!written || !closed)
        std::fprintf(stderr, "gentemplates: %s: write failed\n", path.c_str());
    return written && closed;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gentemplates OUTPUT_DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
    for (const char mode : {'m', 's'})
        for (const int bits : {8, 16})
            for (const Rate &rate : rates) {
                const std::string name = std::string(1, mode) + std::to_string(bits) + rate.suffix + ".wav";
                ok = writeTemplate(dir + name, mode == 'm' ? 1 : 2, bits, rate.hertz) && ok;
            }
    return ok ? 0 : 1;
}
