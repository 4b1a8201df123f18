/*
 * Drives a recorder and a sequencer through string commands on a clock that moves only when a test
 * advances it, then checks saved files, lengths and event counters. Sound passes from the
 * sequencer's MIDI playback into the recording, and a save writes what has gathered so far to a
 * WAV file that is read back for comparison. A recording needs an open file, then "record", then
 * some time on the clock before a save succeeds. Expected frame counts are milliseconds times the
 * sample rate, give or take one engine block.
 */
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "media/devices/outputvolume.h"
#include "media/engine/audioengine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

using namespace mediatest;
using media::MediaDevice;

namespace {

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The template holds 16 frames, far fewer than any recording made here, so its own length
        // can't be mistaken for recorded sound.
        ASSERT_TRUE(writeWav(path("template.wav"), 2, 16, 44100, 16));
        // Two notes start at time zero, so a recording begun together with the tune has sound
        // almost at once; a third enters at 400 and the last is released at 900.
        ASSERT_TRUE(writeMidi(path("tune.mid"),
                              {{0, {0xC0, 0}},
                               {0, {0x90, 60, 100}},
                               {0, {0x90, 64, 90}},
                               {400, {0x80, 60, 0}},
                               {400, {0x90, 67, 110}},
                               {800, {0x80, 64, 0}},
                               {900, {0x80, 67, 0}}},
                              500, 1000));
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // Leaves the outcome to the caller, since some tests open files that must be refused. The
    // outcome has to be read before another command replaces it.
    void openRecorder(ManualMedia &on, const QString &file)
    {
        on.recorder().setFileName(file);
        on.recorder().setCommand("open");
    }

    // Notify is switched on before "play", so a test that expects no Done from the sequencer isn't
    // passing merely because nobody asked for one.
    void playMidi(ManualMedia &on, const QString &file)
    {
        on.sequencer().setFileName(file);
        on.sequencer().setCommand("Open");
        on.sequencer().setNotify(true);
        on.sequencer().setCommand("play");
    }

    // Works during a recording as well as after it, and doesn't stop it. The device's file name
    // stays at the save target afterwards, so a later open has to set its own.
    bool save(ManualMedia &on, const QString &file)
    {
        on.recorder().setFileName(file);
        on.recorder().setCommand("save");
        return on.recorder().lastCommandSucceeded();
    }

    // Records `file` played from the moment recording starts, for `ms`.
    Wav recordTune(ManualMedia &on, const QString &file, std::int64_t ms, const QString &result)
    {
        // The recorder is left open and recording at the end, and an open device refuses another
        // open, so each ManualMedia can serve for one call only.
        openRecorder(on, path("template.wav"));
        on.recorder().setCommand("record");
        // No time passes between "record" and "play", so both take effect from the same point of
        // the clock and two recordings can be compared sample for sample.
        playMidi(on, file);
        on.advanceMs(ms);
        EXPECT_TRUE(save(on, result));
        return readWav(result);
    }

    // Declared before the media so that it is destroyed after it: the folder still exists while
    // the devices shut down.
    QTemporaryDir dir;
    ManualMedia media;
};

TEST_F(RecorderTest, RecordsInTheTemplatesFormatFromRecordUntilStop)
{
    openRecorder(media, path("template.wav"));
    ASSERT_TRUE(media.recorder().lastCommandSucceeded());
    media.advanceMs(300); // before "record": not in the recording
    media.recorder().setCommand("record");
    playMidi(media, path("tune.mid"));
    media.advanceMs(1000);
    media.recorder().setCommand("stop");
    ASSERT_TRUE(media.recorder().lastCommandSucceeded());
    media.advanceMs(2000); // after "stop": not in the recording
    ASSERT_TRUE(save(media, path("out.wav")));

    const Wav wav = readWav(path("out.wav"));
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.subFormat, SF_FORMAT_PCM_16);
    // Only the 1000 ms between "record" and "stop" count: 1000 * 44100 / 1000 = 44100 frames. The
    // 300 ms before and the 2000 ms after would add 13230 and 88200.
    EXPECT_NEAR(double(wav.frames), 44100.0, media::AudioEngine::blockFrames);
    const std::int64_t first = firstSound(wav);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 2 * media::AudioEngine::blockFrames) << "the tune starts as soon as it is played";
}

TEST_F(RecorderTest, LengthFollowsTheRecordingInEitherTimeFormat)
{
    openRecorder(media, path("template.wav"));
    media.recorder().setTimeFormat(MediaDevice::TimeFormatSamples);
    // Before anything is recorded the length is that of the opened template, 16 frames.
    EXPECT_EQ(media.recorder().length(), 16);
    media.recorder().setCommand("record");
    media.advanceMs(2000);
    media.recorder().setCommand("stop");
    media.deliver();
    const int samples = media.recorder().length();
    EXPECT_NEAR(samples, 88200, media::AudioEngine::blockFrames);
    media.recorder().setTimeFormat(MediaDevice::TimeFormatMilliseconds);
    // Integer division drops the fraction: 88200 samples give 2000 ms, 88199 give 1999. The
    // product stays within an int at this length, but would pass its range after about 48 seconds
    // at 44.1 kHz.
    EXPECT_EQ(media.recorder().length(), samples * 1000 / 44100);
}

TEST_F(RecorderTest, SaveReplacesAnExistingFileAndLaterSavesHoldMore)
{
    QFile old(path("out.wav"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Not WAV data, so reading the file successfully later shows that its content was replaced and
    // not added to.
    old.write("an older result");
    old.close();

    openRecorder(media, path("template.wav"));
    media.recorder().setCommand("record");
    media.advanceMs(500);
    ASSERT_TRUE(save(media, path("out.wav")));
    const Wav first = readWav(path("out.wav"));
    ASSERT_TRUE(first.ok);
    EXPECT_NEAR(double(first.frames), 22050.0, media::AudioEngine::blockFrames);

    media.advanceMs(500);
    ASSERT_TRUE(save(media, path("out.wav")));
    const Wav second = readWav(path("out.wav"));
    // The second save holds the recording from its beginning, 500 + 500 ms or 44100 frames, not
    // just the 22050 that came after the first save.
    EXPECT_NEAR(double(second.frames), 44100.0, media::AudioEngine::blockFrames);
    // Hidden files are counted too, so a leftover temporary file whose name starts with a dot
    // would also show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
        << "template, tune and result only: no temporary file left";
}

// The window saves where `midiwav --convert --sidecar --stems=channel` left a
// result: its sidecar and stems go with it, or a later --resume would keep the
// window's result under the sidecar's SoundFont and format. Another file of a
// stem's shape, not listed, stays.
TEST_F(RecorderTest, ASaveTakesTheStaleCompanionsOfTheResultItReplaces)
{
    // True only when every byte was written, so a short write fails the setup instead of
    // distorting the checks below.
    const auto put = [this](const QString &name, const QByteArray &bytes) {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(put("out.ch01.wav", "a stem"));
    ASSERT_TRUE(put("out.ch02.wav", "not listed"));
    ASSERT_TRUE(put("out.wav", "a converted result"));
    ASSERT_TRUE(put("out.wav.json", R"({"result": "out.wav", "stems": "channel",
                                        "stem_files": [{"result": "out.ch01.wav", "channel": 1}]})"));

    openRecorder(media, path("template.wav"));
    media.recorder().setCommand("record");
    // Without some recorded time the save would be refused, and the old result and its companions
    // would stay.
    media.advanceMs(500);
    ASSERT_TRUE(save(media, path("out.wav")));
    EXPECT_TRUE(readWav(path("out.wav")).ok);
    EXPECT_FALSE(QFile::exists(path("out.wav.json")));
    EXPECT_FALSE(QFile::exists(path("out.ch01.wav")));
    EXPECT_TRUE(QFile::exists(path("out.ch02.wav")));
}

TEST_F(RecorderTest, SaveWithNothingRecordedWritesNothing)
{
    QFile old(path("kept.wav"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a good older result");
    old.close();

    openRecorder(media, path("template.wav"));
    EXPECT_FALSE(save(media, path("new.wav")));
    EXPECT_FALSE(QFile::exists(path("new.wav")));

    media.recorder().setCommand("record"); // recording, but no block yet
    // The clock hasn't moved since "record", so there is still nothing to save. The refusal must
    // come before the target is touched, which the older content read back below confirms.
    EXPECT_FALSE(save(media, path("kept.wav")));
    QFile kept(path("kept.wav"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("a good older result"));
}

TEST_F(RecorderTest, CloseDropsAnUnsavedRecording)
{
    openRecorder(media, path("template.wav"));
    media.recorder().setCommand("record");
    media.advanceMs(500);
    media.recorder().setCommand("close");
    ASSERT_TRUE(media.recorder().lastCommandSucceeded());
    // Reopening the same device must not bring the dropped recording back: the save is refused as
    // on a recorder that never recorded.
    openRecorder(media, path("template.wav"));
    EXPECT_FALSE(save(media, path("out.wav")));
    EXPECT_FALSE(QFile::exists(path("out.wav")));
}

TEST_F(RecorderTest, FailedSaveLeavesTheRecordingGoingOn)
{
    openRecorder(media, path("template.wav"));
    media.recorder().setCommand("record");
    media.advanceMs(500);
    // The parent folder doesn't exist, so the file can't be created. The later save must hold the
    // time on both sides of this failure, 44100 frames in all.
    EXPECT_FALSE(save(media, path("no/such/folder/out.wav")));
    media.advanceMs(500);
    ASSERT_TRUE(save(media, path("out.wav")));
    EXPECT_NEAR(double(readWav(path("out.wav")).frames), 44100.0, media::AudioEngine::blockFrames);
}

TEST_F(RecorderTest, FailingCommandsChangeNothingAndRaiseNothing)
{
    // On a closed recorder.
    for (const char *command : {"record", "play", "save", "stop", "close", "eject"}) {
        // A usable target name is set first, so that the closed device is what makes "save" fail,
        // not a missing name. "eject" fails here like the others.
        media.recorder().setFileName(path("out.wav"));
        media.recorder().setCommand(command);
        EXPECT_FALSE(media.recorder().lastCommandSucceeded()) << command;
    }
    EXPECT_FALSE(QFile::exists(path("out.wav")));
    // A file that doesn't exist, one that exists but isn't a WAV file, and no name. Each must
    // leave the device closed, or the open after this loop would be refused.
    for (const QString &file : {path("missing.wav"), path("tune.mid"), QString()}) {
        openRecorder(media, file);
        EXPECT_FALSE(media.recorder().lastCommandSucceeded()) << file.toStdString();
        EXPECT_EQ(media.recorder().length(), 0);
    }

    // On a recording one: the recording goes on through each refusal.
    openRecorder(media, path("template.wav"));
    media.recorder().setCommand("record");
    media.advanceMs(300);
    openRecorder(media, path("template.wav"));
    EXPECT_FALSE(media.recorder().lastCommandSucceeded()) << "open on an open device";
    media.recorder().setCommand("play");
    EXPECT_FALSE(media.recorder().lastCommandSucceeded()) << "play while recording";
    media.advanceMs(300);
    ASSERT_TRUE(save(media, path("out.wav")));
    // Both 300 ms stretches are there, 26460 frames. Had a refused command restarted or ended the
    // recording, about 13230 would be left.
    EXPECT_NEAR(double(readWav(path("out.wav")).frames), 0.6 * 44100, media::AudioEngine::blockFrames);
    EXPECT_EQ(media.recorderDone, 0);
}

TEST_F(RecorderTest, EachFileStartsFromAResetSynthesiser)
{
    // The first file leaves a violin on channel 1, a low volume, a bent pitch and
    // a held pedal; the tune after it must not hear any of it.
    ASSERT_TRUE(writeMidi(path("before.mid"),
                          {{0, {0xC0, 40}},
                           {0, {0xB0, 7, 30}},
                           {0, {0xE0, 0, 0x50}},
                           {0, {0xB0, 64, 127}},
                           {0, {0x90, 62, 120}},
                           {200, {0x80, 62, 0}}},
                          500, 500));
    // The reference comes from a synthesiser that has played nothing else. The pitch bend in the
    // other file is 0x50 * 128 = 10240 against a centre of 8192, so a leftover bend would change
    // the samples.
    const Wav alone = recordTune(media, path("tune.mid"), 1500, path("alone.wav"));

    ManualMedia second;
    second.sequencer().setFileName(path("before.mid"));
    second.sequencer().setCommand("open");
    second.sequencer().setCommand("play");
    // The earlier file plays before "record", so its own sound isn't recorded; only state it left
    // behind could make a difference.
    second.advanceMs(700);
    const Wav after = recordTune(second, path("tune.mid"), 1500, path("after.wav"));

    ASSERT_TRUE(alone.ok);
    ASSERT_TRUE(after.ok);
    ASSERT_EQ(alone.frames, after.frames);
    // Two silent recordings would be equal as well, so the comparison below means something only
    // if there is sound.
    EXPECT_GT(firstSound(alone), -1);
    EXPECT_TRUE(alone.samples == after.samples) << "the same file renders the same, sample for sample";
}

TEST_F(RecorderTest, StopLetsTheNotesRingOn)
{
    openRecorder(media, path("template.wav"));
    media.recorder().setCommand("record");
    playMidi(media, path("tune.mid"));
    media.advanceMs(200);
    media.sequencer().setCommand("stop");
    media.advanceMs(1300);
    ASSERT_TRUE(save(media, path("out.wav")));
    const Wav wav = readWav(path("out.wav"));
    const std::vector<double> loudness = envelope(wav, 10);
    ASSERT_GT(loudness.size(), 100u);
    // Windows are 10 ms long: index 20 begins at 200 ms, the moment of the stop, and index 120 at
    // 1200 ms. Silence at the first would mean the notes were cut off, little change at the second
    // that they hang.
    EXPECT_GT(loudness[20], 100.0) << "the release still sounds right after the stop";
    EXPECT_LT(loudness[120], loudness[20] / 20) << "and has died away a second later";
    // Notify was on, yet a playback ended by "stop" raises no Done.
    EXPECT_EQ(media.sequencerDone, 0);
}

TEST_F(RecorderTest, MidiVolumeDoesNotLowerTheRecording)
{
    const Wav full = recordTune(media, path("tune.mid"), 1200, path("full.wav"));
    ManualMedia quiet;
    // Both output volumes are changed before recording starts, the wave one to zero, so the whole
    // recording is made under them and must still equal the one made without.
    quiet.system->outputVolume().midiOutSetVolume(1, 0x2D2D2D2D);
    quiet.system->outputVolume().waveOutSetVolume(0, 0);
    const Wav lowered = recordTune(quiet, path("tune.mid"), 1200, path("lowered.wav"));
    ASSERT_TRUE(full.ok);
    EXPECT_GT(firstSound(full), -1);
    EXPECT_TRUE(full.samples == lowered.samples);
}

TEST_F(RecorderTest, PlaysAWavFileToItsEndWithTicksAndDone)
{
    ASSERT_TRUE(writeToneWav(path("tone.wav"), 22050, 11025));
    openRecorder(media, path("tone.wav"));
    ASSERT_TRUE(media.recorder().lastCommandSucceeded());
    media.recorder().setTimeFormat(MediaDevice::TimeFormatMilliseconds);
    // 11025 frames at 22050 Hz last 500 ms; the same length is then asked for in samples.
    EXPECT_EQ(media.recorder().length(), 500);
    media.recorder().setTimeFormat(MediaDevice::TimeFormatSamples);
    EXPECT_EQ(media.recorder().length(), 11025);

    media.recorder().setUpdateInterval(100);
    media.recorder().setNotify(true);
    media.recorder().setCommand("play");
    ASSERT_TRUE(media.recorder().lastCommandSucceeded());
    media.advanceMs(480);
    EXPECT_EQ(media.recorderDone, 0);
    // At 480 ms the ticks of 100, 200, 300 and 400 ms have come, and the end at 500 ms has not.
    // The next 40 ms pass it, at 520.
    EXPECT_EQ(media.recorderTicks, 4);
    media.advanceMs(40);
    EXPECT_EQ(media.recorderDone, 1);
    media.recorder().setCommand("record");
    EXPECT_TRUE(media.recorder().lastCommandSucceeded()) << "the playback is over: the device is free";
    media.recorder().setCommand("stop");

    media.recorder().setCommand("play");
    ASSERT_TRUE(media.recorder().lastCommandSucceeded()) << "played again from the start";
    media.advanceMs(300);
    media.recorder().setCommand("stop");
    // Long enough to pass the 500 ms end had the playback gone on, so a Done still to come would
    // be counted.
    media.advanceMs(1000);
    EXPECT_EQ(media.recorderDone, 1) << "a playback cut short by stop raises no Done";
}

} // namespace
