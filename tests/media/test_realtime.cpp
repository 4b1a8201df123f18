// The only media tests that run on the real clock: a few seconds of audio each.
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"
#include "media/system/mediasystem.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>

using namespace mediatest;

namespace {

const QString fanfare = QStringLiteral(MIDIWAV_MIDI_DIR "/fanfare.midi");
// FluidSynth's own rendering of it at 44.1 kHz with the small SoundFont, made
// before this program runs: a program that runs the engine's threads starts no
// other, or ThreadSanitizer stops watching its main thread.
const QString fanfareByFluidSynth = QStringLiteral(MIDIWAV_FLUIDSYNTH_REFERENCES "/fanfare.midi.wav");
constexpr std::int64_t fanfareMs = 2100;

// What the conversion does with one file: record, open, play with Notify, and
// on Done stop, let half a second more in, save.
Wav convertInRealTime(media::MediaSystem &system, const QString &templateWav, const QString &result)
{
    media::MediaDevice &recorder = system.recorder();
    media::MediaDevice &sequencer = system.sequencer();
    recorder.setFileName(templateWav);
    recorder.setCommand("open");
    EXPECT_TRUE(recorder.lastCommandSucceeded());
    recorder.setCommand("record");
    sequencer.setFileName(fanfare);
    sequencer.setCommand("Open");
    EXPECT_EQ(sequencer.length(), fanfareMs);
    sequencer.setNotify(true);
    sequencer.setCommand("play");
    EXPECT_TRUE(waitForDone(sequencer, 10000));
    sequencer.setCommand("stop");
    pause(500);
    recorder.setFileName(result);
    recorder.setCommand("save");
    EXPECT_TRUE(recorder.lastCommandSucceeded());
    recorder.setCommand("stop");
    recorder.setCommand("close");
    sequencer.setCommand("close");
    return readWav(result);
}

// The same on the hand-driven clock: "record" and "play" on the same block.
Wav convertByHand(const QString &templateWav, const QString &result)
{
    EXPECT_TRUE(mediatest::convertByHand(fanfare, templateWav, result));
    return readWav(result);
}

class RealTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qEnvironmentVariable("MIDIWAV_SOUNDFONT"), smallSoundFont);
        ASSERT_EQ(system.waitForSoundFont(), media::SoundFontState::Loaded);
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    media::MediaSystem system; // the steady clock, the SoundFont of MIDIWAV_SOUNDFONT
};

TEST_F(RealTime, RecordingMatchesTheHandDrivenOneAndFluidSynthsOwnRendering)
{
    ASSERT_TRUE(writeWav(path("s1644.wav"), 2, 16, 44100, 16));
    const Wav real = convertInRealTime(system, path("s1644.wav"), path("real.wav"));
    const Wav byHand = convertByHand(path("s1644.wav"), path("hand.wav"));
    ASSERT_TRUE(real.ok);
    ASSERT_TRUE(byHand.ok);

    EXPECT_EQ(real.channels, 2);
    EXPECT_EQ(real.rate, 44100);
    EXPECT_EQ(real.subFormat, SF_FORMAT_PCM_16);
    // The result starts at the file's time zero and ends half a second after
    // its end, to the frame: sample for sample the hand-driven recording, however
    // late the events were handled in real time.
    EXPECT_EQ(real.frames, (fanfareMs + 500) * 44100 / 1000);
    EXPECT_EQ(real.frames, byHand.frames);
    EXPECT_TRUE(real.samples == byHand.samples) << "the real-time result differs from the hand-driven one";

    // The same music as FluidSynth's own rendering of the file.
    const Wav reference = readWav(fanfareByFluidSynth);
    ASSERT_TRUE(reference.ok);
    // Lined up on their first sounds, to well within a window.
    EXPECT_GE(bestCorrelation(envelope(real, 10, firstSound(real)), envelope(reference, 10, firstSound(reference)), 5),
              0.98);
}

TEST_F(RealTime, EightBitMonoElevenKilohertzTemplateConvertsRateChannelsAndSamples)
{
    ASSERT_TRUE(writeWav(path("m811.wav"), 1, 8, 11025, 16));
    const Wav real = convertInRealTime(system, path("m811.wav"), path("real.wav"));
    ASSERT_TRUE(real.ok);
    EXPECT_EQ(real.channels, 1);
    EXPECT_EQ(real.rate, 11025);
    EXPECT_EQ(real.subFormat, SF_FORMAT_PCM_U8);
    EXPECT_EQ(real.frames, (fanfareMs + 500) * 11025 / 1000);

    // Silence is the 8-bit midpoint (one step of 8 bits is 256 here).
    const std::int64_t start = firstSound(real, 512);
    ASSERT_GT(start, 0);
    EXPECT_LE(*std::max_element(real.samples.begin(), real.samples.begin() + start), 256);

    // The same music as the full-format recording, downmixed and resampled.
    ASSERT_TRUE(writeWav(path("s1644.wav"), 2, 16, 44100, 16));
    const Wav full = convertByHand(path("s1644.wav"), path("hand.wav"));
    EXPECT_GE(bestCorrelation(envelope(real, 10, start), envelope(full, 10, firstSound(full, 512)), 5), 0.98);
}

} // namespace
