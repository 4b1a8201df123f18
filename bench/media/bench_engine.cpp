// CPU time per second of recorded audio: the program's engine converting a
// General MIDI file on the hand-driven clock (as fast as it renders: synthesis,
// recording spool and save), beside FluidSynth's own file rendering of the same
// file with the same SoundFont (`fluidsynth -F`). Also the resident memory grown
// over the recording.
//
//   bench_engine [file.mid [soundfont.sf2 [repeat-minutes]]]
//
// CPU figures are the least of three runs each (the machine may be shared).
// By default mapleleafrag.mid (3 min 17 s) with FluidR3_GM. With repeat-minutes,
// the file is converted again and again for that long in one recording (48 kHz
// stereo 16 bits), to watch the memory of a long conversion.

#include "media/devices/clock.h"
#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"
#include "media/system/mediasystem.h"
#include "proc.h"
#include "wavtestkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run {
    double cpu = 0;
    double wall = 0;
    double recorded = 0;
    int files = 0;
    long memoryPeak = 0;
    long memoryAfter = 0;
};

double wavSeconds(const QString &path)
{
    const mediatest::Wav wav = mediatest::readWavHeader(path);
    return wav.ok ? double(wav.frames) / wav.rate : 0;
}

// CPU seconds of one child process run to its end (its own and its threads').
double childCpu(const QString &program, const QStringList &arguments)
{
    const double before = testsupport::cpuSeconds(RUSAGE_CHILDREN);
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return -1;
    }
    return testsupport::cpuSeconds(RUSAGE_CHILDREN) - before;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString midi =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MIDIWAV_MIDI_DIR "/mapleleafrag.mid");
    const QString soundFont =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const int repeatMinutes = argc > 3 ? std::atoi(argv[3]) : 0;
    QTemporaryDir dir;
    const QString templateWav = QDir(dir.path()).filePath(repeatMinutes > 0 ? "s1648.wav" : "s1644.wav");
    const QString result = QDir(dir.path()).filePath("result.wav");
    if (!mediatest::writeWav(templateWav, 2, 16, repeatMinutes > 0 ? 48000 : 44100, 16))
        return 1;

    // The least of three runs for the short file: the machine is shared.
    const auto runEngine = [&]() -> std::optional<Run> {
        media::ManualClock clock;
        media::MediaSystem system(clock, media::SoundFontSearch{soundFont, {soundFont}});
        if (system.waitForSoundFont() != media::SoundFontState::Loaded) {
            std::fprintf(stderr, "SoundFont not loaded: %s\n", qPrintable(soundFont));
            return std::nullopt;
        }
        media::MediaDevice &recorder = system.recorder();
        media::MediaDevice &sequencer = system.sequencer();
        int done = 0;
        QObject::connect(&sequencer, &media::MediaDevice::Done, [&done] { ++done; });
        const auto advance = [&](std::chrono::milliseconds step) {
            clock.advance(step);
            system.engine().syncToClock();
            QCoreApplication::sendPostedEvents();
        };

        const long memoryBefore = testsupport::residentKb();
        const double cpuBefore = testsupport::cpuSeconds(RUSAGE_SELF);
        const auto wallBefore = std::chrono::steady_clock::now();
        recorder.setFileName(templateWav);
        recorder.setCommand("open");
        recorder.setCommand("record");
        int files = 0;
        long memoryPeak = memoryBefore;
        do {
            sequencer.setFileName(midi);
            sequencer.setCommand("Open");
            sequencer.setNotify(true);
            sequencer.setCommand("play");
            if (!sequencer.lastCommandSucceeded()) {
                std::fprintf(stderr, "cannot play %s\n", qPrintable(midi));
                return std::nullopt;
            }
            const int target = ++files;
            while (done < target) {
                advance(std::chrono::milliseconds(100));
                memoryPeak = std::max(memoryPeak, testsupport::residentKb());
            }
            sequencer.setCommand("stop");
            if (repeatMinutes > 0)
                std::printf("file %2d done at %6.1f s: RSS %+ld kB\n", files,
                            std::chrono::duration<double>(clock.now()).count(),
                            testsupport::residentKb() - memoryBefore);
        } while (clock.now() < std::chrono::minutes(repeatMinutes));
        advance(std::chrono::milliseconds(500));
        recorder.setFileName(result);
        recorder.setCommand("save");
        if (!recorder.lastCommandSucceeded())
            return std::nullopt;
        Run run;
        run.cpu = testsupport::cpuSeconds(RUSAGE_SELF) - cpuBefore;
        run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        run.recorded = wavSeconds(result);
        run.files = files;
        run.memoryPeak = memoryPeak - memoryBefore;
        system.shutdown();
        run.memoryAfter = testsupport::residentKb() - memoryBefore;
        return run;
    };
    std::optional<Run> best;
    for (int attempt = 0; attempt < (repeatMinutes > 0 ? 1 : 3); ++attempt) {
        const auto run = runEngine();
        if (!run)
            return 1;
        if (!best || run->cpu < best->cpu)
            best = run;
    }
    const Run &engine = *best;

    std::printf("file: %s (%d time(s)), SoundFont: %s\n", qPrintable(QFileInfo(midi).fileName()), engine.files,
                qPrintable(QFileInfo(soundFont).fileName()));
    std::printf("%-34s %10s %10s %14s\n", "", "audio s", "CPU s", "CPU s per s");
    std::printf("%-34s %10.1f %10.2f %14.4f   (wall %.2f s, RSS %+ld kB, peak %+ld kB)\n", "midiwav engine, fast clock",
                engine.recorded, engine.cpu, engine.cpu / engine.recorded, engine.wall, engine.memoryAfter,
                engine.memoryPeak);

    if (repeatMinutes == 0) {
        // FluidSynth's CPU includes loading the SoundFont, which the engine had
        // done before: the same command on a MIDI file that holds nothing measures it.
        const QString rendered = QDir(dir.path()).filePath("fluidsynth.wav");
        const QStringList common = {"-n", "-i", "-q", "-r", "44100", "-F"};
        double withFile = 1e9;
        double loadOnly = 1e9;
        for (int attempt = 0; attempt < 3; ++attempt) {
            withFile = std::min(withFile, childCpu("fluidsynth", common + QStringList{rendered, soundFont, midi}));
            loadOnly = std::min(loadOnly,
                                childCpu("fluidsynth",
                                         common
                                             + QStringList{QDir(dir.path()).filePath("empty.wav"), soundFont,
                                                           MIDIWAV_MIDI_DIR "/test-empty.mid"}));
        }
        const double fluidAudio = wavSeconds(rendered);
        const double net = withFile - loadOnly;
        std::printf("%-34s %10.1f %10.2f %14.4f   (with the SoundFont load: %.2f s)\n", "fluidsynth -F", fluidAudio,
                    net, net / fluidAudio, withFile);
        std::printf("ratio engine / fluidsynth: %.2f\n", (engine.cpu / engine.recorded) / (net / fluidAudio));
    }
    return 0;
}
