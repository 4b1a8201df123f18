// Not a test: conversions of one MIDI file for the test of the sound-card input
// under an ordinary PulseAudio server, in the stereo 16-bit 44.1 kHz format.
//
//   midiwav_cardconversion card MIDI DIR    through the sound card, into DIR/card.wav
//   midiwav_cardconversion synth MIDI DIR   the synthesiser's own recording on the
//                                           hand-driven clock, into DIR/synth.wav
//
// Both write their template, DIR/s1644.wav. "card" prints "playing" on a line of
// its own once the playback has started, as the window converts, and at the end
// "gaps COUNT round-trip FRAMES". Exit status 0 when the result was saved;
// otherwise 1, with the step that failed on standard error.
//
// A process of its own because that test runs pactl in the middle of a
// conversion: a process that starts another while its threads run leaves
// ThreadSanitizer blind to its main thread. Here the engine runs in a process
// that starts no other.
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"
#include "media/system/inputmode.h"
#include "media/system/mediasystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

int failed(const char *step)
{
    std::fprintf(stderr, "midiwav_cardconversion: %s\n", step);
    return 1;
}

int convertThroughCard(const QString &midi, const QString &format, const QString &result)
{
    media::MediaSystem system(media::InputMode::SoundCard);
    if (system.waitForSoundFont() != media::SoundFontState::Loaded)
        return failed("the SoundFont did not load");
    // As in the program, whose output has long been open when a conversion
    // starts: a new stream on an idle sink starts late.
    mediatest::pause(2500);
    media::MediaDevice &recorder = system.recorder();
    media::MediaDevice &sequencer = system.sequencer();
    recorder.setFileName(format);
    recorder.setCommand("open");
    recorder.setCommand("record");
    if (!recorder.lastCommandSucceeded())
        return failed("no recording input: is the tests' PulseAudio server running?");
    sequencer.setFileName(midi);
    sequencer.setCommand("Open");
    sequencer.setNotify(true);
    sequencer.setCommand("play");
    std::printf("playing\n");
    std::fflush(stdout);
    if (!mediatest::waitForDone(sequencer, 20000))
        return failed("the file did not play to its end");
    sequencer.setCommand("stop");
    mediatest::pause(500);
    recorder.setFileName(result);
    recorder.setCommand("save");
    if (!recorder.lastCommandSucceeded())
        return failed("the recording was not saved");
    std::printf("gaps %d round-trip %lld\n", recorder.gapsInLastSave(),
                static_cast<long long>(system.engine().cardStatus().roundTripFrames.load()));
    recorder.setCommand("close");
    sequencer.setCommand("close");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc == 4 ? QByteArray(argv[1]) : QByteArray();
    if (mode != "card" && mode != "synth")
        return failed("usage: midiwav_cardconversion card|synth MIDI DIR");
    const QString midi = QFile::decodeName(argv[2]);
    const QDir dir(QFile::decodeName(argv[3]));
    const QString format = dir.filePath(QStringLiteral("s1644.wav"));
    if (!mediatest::writeWav(format, 2, 16, 44100, 16))
        return failed("the template was not written");
    if (mode == "card")
        return convertThroughCard(midi, format, dir.filePath(QStringLiteral("card.wav")));
    return mediatest::convertByHand(midi, format, dir.filePath(QStringLiteral("synth.wav")))
        ? 0
        : failed("the synthesiser's recording failed");
}
