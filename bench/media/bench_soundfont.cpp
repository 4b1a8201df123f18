// Time from start-up until the window can be told that the SoundFont is loaded
// (the state change delivered on the user-interface thread), for the small and
// the full Debian SoundFonts, beside FluidSynth loading the same file alone
// (`fluidsynth -F` rendering a MIDI file that holds nothing). Three runs each; the first may read the
// file from the disk, the others from the page cache.
//
//   bench_soundfont [soundfont.sf2 ...]

#include "media/devices/clock.h"
#include "media/system/mediasystem.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double engineLoad(const QString &soundFont)
{
    media::ManualClock clock;
    const auto start = Clock::now();
    media::MediaSystem system(clock, media::SoundFontSearch{soundFont, {soundFont}});
    QEventLoop loop;
    double shown = -1;
    QObject::connect(&system, &media::MediaSystem::soundFontStateChanged, &loop, [&](media::SoundFontState state) {
        if (state == media::SoundFontState::Loaded)
            shown = secondsSince(start);
        loop.quit();
    });
    loop.exec();
    return shown;
}

double fluidsynthLoad(const QString &soundFont, const QString &scratch)
{
    const auto start = Clock::now();
    QProcess process;
    process.start("fluidsynth", {"-n", "-i", "-q", "-F", scratch, soundFont, MIDIWAV_MIDI_DIR "/test-empty.mid"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return secondsSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList soundFonts;
    for (int i = 1; i < argc; ++i)
        soundFonts << QString::fromLocal8Bit(argv[i]);
    if (soundFonts.isEmpty())
        soundFonts << "/usr/share/sounds/sf2/TimGM6mb.sf2"
                   << "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    QTemporaryDir dir;
    const QString scratch = dir.filePath("nothing.wav");

    std::printf("%-18s %10s %26s %26s\n", "SoundFont", "MB", "midiwav: loaded shown (s)", "fluidsynth alone (s)");
    for (const QString &soundFont : soundFonts) {
        for (int run = 1; run <= 3; ++run) {
            const double engine = engineLoad(soundFont);
            const double peer = fluidsynthLoad(soundFont, scratch);
            std::printf("%-18s %10.1f %26.3f %26.3f\n", qPrintable(QFileInfo(soundFont).fileName()),
                        double(QFileInfo(soundFont).size()) / 1e6, engine, peer);
        }
    }
    return 0;
}
