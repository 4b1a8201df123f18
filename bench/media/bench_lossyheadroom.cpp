// The headroom a lossy result needs: each sound is written as Ogg Vorbis and
// as MP3 by the program's own writer, its sample peak at full scale (what
// --normalize=peak=0 asked before the headroom), and decoded again. Prints,
// in dB, the true peak and the decoded peak over the sample peak, and the
// decoded peak over the true peak: the headroom kept below full scale must
// cover the last. The largest of each is summed up per container.
//
//   bench_lossyheadroom [FILE.wav...]
//
// The files are float WAV results (midiwav --convert --float, at any rate and
// channels); without files, generated worst cases at 44.1 kHz: square, saw and
// pulse waves, full-scale noise, a sweep and sines near the top of the band.

#include "media/wav/levelmeter.h"
#include "media/wav/resultwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Sound {
    std::string name;
    int channels = 2;
    int rate = 44100;
    std::vector<float> samples; // interleaved
};

std::vector<Sound> generated()
{
    const int rate = 44100;
    const std::size_t frames = 4 * std::size_t(rate);
    const auto wave = [&](const std::string &name, auto at) {
        Sound sound{name, 2, rate, std::vector<float>(2 * frames)};
        for (std::size_t f = 0; f < frames; ++f)
            sound.samples[2 * f] = sound.samples[2 * f + 1] = float(at(f, double(f) / rate));
        return sound;
    };
    std::uint32_t noise = 1;
    const auto random = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return double(noise >> 8) / 8388608.0 - 1.0;
    };
    const auto phase = [](double t, double hz) { return std::fmod(t * hz, 1.0); };
    const double pi = std::numbers::pi;
    return {
        wave("square 100 Hz", [&](std::size_t, double t) { return phase(t, 100) < 0.5 ? 1.0 : -1.0; }),
        wave("square 1 kHz", [&](std::size_t, double t) { return phase(t, 1000) < 0.5 ? 1.0 : -1.0; }),
        wave("square 5 kHz", [&](std::size_t, double t) { return phase(t, 5000) < 0.5 ? 1.0 : -1.0; }),
        wave("saw 440 Hz", [&](std::size_t, double t) { return 2 * phase(t, 440) - 1; }),
        wave("pulse 1/8 220 Hz", [&](std::size_t, double t) { return phase(t, 220) < 0.125 ? 1.0 : -0.1; }),
        wave("noise", [&](std::size_t, double) { return random(); }),
        wave("sine 1 kHz", [&](std::size_t, double t) { return std::sin(2 * pi * 1000 * t); }),
        wave("sine 15 kHz", [&](std::size_t, double t) { return std::sin(2 * pi * 15000 * t); }),
        wave("sine rate/4, 45 deg", [&](std::size_t f, double) { return std::sin(pi / 2 * double(f) + pi / 4); }),
        wave("sweep 20 Hz-20 kHz",
             [&](std::size_t, double t) {
                 return std::sin(2 * pi * 80 * (std::pow(1000, t / 4) - 1) / std::log(1000));
             }),
    };
}

bool read(const QString &path, Sound &sound)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return false;
    sound.name = QFileInfo(path).fileName().toStdString();
    sound.channels = info.channels;
    sound.rate = info.samplerate;
    sound.samples.resize(std::size_t(info.frames * info.channels));
    const bool whole = sf_readf_float(file, sound.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return whole && (info.channels == 1 || info.channels == 2);
}

struct Worst {
    double overPeak = -100;
    double overTruePeak = -100;
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<Sound> sounds;
    for (int i = 1; i < argc; ++i) {
        Sound sound;
        if (read(QString::fromLocal8Bit(argv[i]), sound))
            sounds.push_back(std::move(sound));
        else
            std::fprintf(stderr, "unreadable: %s\n", argv[i]);
    }
    if (argc == 1)
        sounds = generated();
    QTemporaryDir dir;
    std::map<std::string, Worst> worst;
    std::printf("%-36s %2s %6s %8s  %-18s %-18s\n", "sound", "ch", "rate", "tp-peak", "ogg dec-peak/-tp",
                "mp3 dec-peak/-tp");
    for (const Sound &sound : sounds) {
        const std::size_t frames = sound.samples.size() / std::size_t(sound.channels);
        media::LevelMeter meter(sound.channels, sound.rate);
        meter.add(sound.samples.data(), frames);
        const double peak = media::toDbfs(meter.peak());
        const double truePeak = media::toDbfs(meter.truePeak());
        if (meter.peak() <= 0)
            continue;
        std::printf("%-36.36s %2d %6d %+8.2f", sound.name.c_str(), sound.channels, sound.rate, truePeak - peak);
        for (const media::Container container : {media::Container::Ogg, media::Container::Mp3}) {
            const media::WavFormat format{sound.channels, 0, sound.rate, container};
            if (!media::formatProblem(format).isEmpty()) {
                std::printf("  %-18s", "-");
                continue;
            }
            media::ResultWriter writer(dir.filePath("sound." + media::extensionOf(container)), format, sound.rate);
            writer.setGain(float(1.0 / meter.peak()));
            for (std::size_t at = 0; at < frames; at += 4096)
                writer.append(sound.samples.data() + at * std::size_t(sound.channels),
                              std::min<std::size_t>(4096, frames - at));
            if (!writer.finish()) {
                std::printf("  %-18s", "failed");
                continue;
            }
            const double decoded = writer.peakDbfs(); // the decoder's, over a sample peak at 0 dBFS
            const std::string name = media::extensionOf(container).toStdString();
            worst[name].overPeak = std::max(worst[name].overPeak, decoded);
            worst[name].overTruePeak = std::max(worst[name].overTruePeak, decoded - (truePeak - peak));
            std::printf("  %+7.2f / %+7.2f  ", decoded, decoded - (truePeak - peak));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    for (const auto &[name, w] : worst)
        std::printf("%s: decoded peak at most %+.2f dB over the sample peak, %+.2f dB over the true peak "
                    "(headroom kept: %.1f dB)\n",
                    name.c_str(), w.overPeak, w.overTruePeak,
                    media::lossyHeadroomDb(name == "ogg" ? media::Container::Ogg : media::Container::Mp3));
    return 0;
}
