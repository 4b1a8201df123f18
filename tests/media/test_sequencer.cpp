/*
 * Drives the sequencer, and in part the recorder, by file names, text commands and settings, on a
 * clock the tests move by hand. Outcomes are read from lastCommandSucceeded(), length() and the
 * kit's counters of done and tick news. The engine catches up with the clock first and its news
 * then waits for deliver(); two tests step in between to see waiting news dropped. SequencerTest
 * gives its tests a fresh folder and kit, DeviceTicks runs the same tests on both devices, and the
 * last test shuts down a running system.
 */
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mediatest;
using media::MediaDevice;

namespace {

// The length of one engine block. The end is told with the block that holds it, so a test of its
// exact time must allow this much beyond the file's length.
constexpr double blockMs = 1000.0 * media::AudioEngine::blockFrames / media::AudioEngine::sampleRate;

// A note of `ms` milliseconds on channel 1, the file ending at `lengthMs`.
bool writeNote(const QString &path, std::uint32_t ms, std::uint32_t lengthMs)
{
    return writeMidi(path, {{0, {0x90, 60, 100}}, {ms, {0x80, 60, 0}}}, 500, lengthMs);
}

class SequencerTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return QDir(dir.path()).filePath(name); }

    // Checks nothing itself, since some tests open files that must fail; the caller looks at
    // lastCommandSucceeded() or length(). Other tests send "open": both spellings are accepted.
    void open(const QString &file)
    {
        media.sequencer().setFileName(file);
        media.sequencer().setCommand("Open");
    }

    // Declared before media and so destroyed after it: the devices are gone by the time the folder
    // and its files are removed.
    QTemporaryDir dir;
    ManualMedia media;
};

TEST_F(SequencerTest, LengthInMillisecondsOrSamples)
{
    ASSERT_TRUE(writeNote(path("a.mid"), 100, 2500));
    open(path("a.mid"));
    ASSERT_TRUE(media.sequencer().lastCommandSucceeded());

    media.sequencer().setTimeFormat(MediaDevice::TimeFormatMilliseconds);
    EXPECT_EQ(media.sequencer().length(), 2500);
    // The format changes while the file is open, and length() follows without another open: 2500 *
    // 44100 / 1000 = 110250 frames.
    media.sequencer().setTimeFormat(MediaDevice::TimeFormatSamples);
    EXPECT_EQ(media.sequencer().length(), 2500 * 44100 / 1000);
    EXPECT_EQ(media.sequencer().property("Length").toInt(), 2500 * 44100 / 1000);
}

TEST_F(SequencerTest, LengthIsZeroForFilesThatFailOrHoldNothing)
{
    ASSERT_TRUE(writeNote(path("good.mid"), 100, 3000));
    ASSERT_TRUE(writeMidi(path("empty.mid"), {}, 96, 0));
    QFile text(path("text.mid"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a MIDI file at all");
    text.close();
    // value(0) is an empty string if the folder holds no .mid file. Without the assertion the case
    // below would then name the folder itself, and no malformed file would be tried.
    const QString malformed = QDir(MIDIWAV_MIDI_DIR "/malformed").entryList({"*.mid"}, QDir::Files).value(0);
    ASSERT_FALSE(malformed.isEmpty());

    const QString cases[] = {path("missing.mid"), path("text.mid"), QString(MIDIWAV_MIDI_DIR "/malformed/") + malformed,
                             path("empty.mid"), QString()};
    for (const QString &file : cases) {
        // A good file open before must not be mistaken for the one that failed.
        open(path("good.mid"));
        ASSERT_EQ(media.sequencer().length(), 3000);
        open(file);
        EXPECT_EQ(media.sequencer().length(), 0) << file.toStdString();
    }
    // Length 0 alone does not tell an empty file from a failed open; the command's success does.
    open(path("empty.mid"));
    EXPECT_TRUE(media.sequencer().lastCommandSucceeded()) << "an empty file opens, with length 0";
    open(path("missing.mid"));
    EXPECT_FALSE(media.sequencer().lastCommandSucceeded());
    media.sequencer().setCommand("play");
    EXPECT_FALSE(media.sequencer().lastCommandSucceeded());
}

TEST_F(SequencerTest, OpenWhileOpenMovesToTheNewFile)
{
    ASSERT_TRUE(writeNote(path("long.mid"), 100, 3000));
    ASSERT_TRUE(writeNote(path("short.mid"), 100, 1000));
    open(path("long.mid"));
    open(path("short.mid"));
    ASSERT_TRUE(media.sequencer().lastCommandSucceeded());
    EXPECT_EQ(media.sequencer().length(), 1000);

    media.sequencer().setNotify(true);
    media.sequencer().setCommand("play");
    // 1100 ms is past the short file's end and well before the long one's at 3000, so this done
    // belongs to the new file. The next 3000 ms pass the long file's end too, which would add a
    // second done if it were still playing.
    media.advanceMs(1100);
    EXPECT_EQ(media.sequencerDone, 1);
    media.advanceMs(3000);
    EXPECT_EQ(media.sequencerDone, 1);
}

TEST_F(SequencerTest, DoneOnceAtTheLengthWithinOneBlock)
{
    ASSERT_TRUE(writeNote(path("a.mid"), 300, 1000));
    open(path("a.mid"));
    media.sequencer().setNotify(true);
    media.sequencer().setCommand("play");
    ASSERT_TRUE(media.sequencer().lastCommandSucceeded());

    media.advanceMs(999);
    EXPECT_EQ(media.sequencerDone, 0);
    // Brings the total to 1000 ms plus one whole block, by when the block holding the end has been
    // played. The cast to whole microseconds drops a fraction, which the added 1 makes up for.
    media.advance(std::chrono::microseconds(std::int64_t((1 + blockMs) * 1000) + 1));
    EXPECT_EQ(media.sequencerDone, 1);
    media.advanceMs(5000);
    EXPECT_EQ(media.sequencerDone, 1);
}

TEST_F(SequencerTest, DoneOnlyWithNotifyAndAnEndedPlaybackCanBePlayedAgain)
{
    ASSERT_TRUE(writeNote(path("a.mid"), 100, 500));
    open(path("a.mid"));
    media.sequencer().setNotify(false);
    media.sequencer().setCommand("play");
    media.advanceMs(1000);
    EXPECT_EQ(media.sequencerDone, 0);

    // Played again without another open, so the file must stay loaded after its end. Its 500 ms
    // start afresh: nothing is due after 400, and the end falls within the next 200.
    media.sequencer().setNotify(true);
    media.sequencer().setCommand("play");
    ASSERT_TRUE(media.sequencer().lastCommandSucceeded());
    media.advanceMs(400);
    EXPECT_EQ(media.sequencerDone, 0) << "the second play starts again from the beginning";
    media.advanceMs(200);
    EXPECT_EQ(media.sequencerDone, 1);
}

TEST_F(SequencerTest, PlaybackCutShortRaisesNoDone)
{
    ASSERT_TRUE(writeNote(path("a.mid"), 100, 1000));
    // Both rounds share one counter, which must stay 0. Cut off at 500 of 1000 ms, a playback that
    // still ran would reach its end in the 2000 ms that follow.
    for (const char *command : {"stop", "close"}) {
        open(path("a.mid"));
        media.sequencer().setNotify(true);
        media.sequencer().setCommand("play");
        media.advanceMs(500);
        media.sequencer().setCommand(command);
        EXPECT_TRUE(media.sequencer().lastCommandSucceeded()) << command;
        media.advanceMs(2000);
        EXPECT_EQ(media.sequencerDone, 0) << command;
    }
}

TEST_F(SequencerTest, DoneAlreadyOnItsWayIsDroppedByStop)
{
    ASSERT_TRUE(writeNote(path("a.mid"), 100, 500));
    open(path("a.mid"));
    media.sequencer().setNotify(true);
    media.sequencer().setCommand("play");
    // Moving the clock and the engine without deliver() leaves a gap in which the end at 500 ms is
    // reached but not yet told. A stop in that gap must withdraw the news, or the listener would
    // hear of the end of a playback it had stopped.
    media.clock.advance(std::chrono::milliseconds(1000));
    media.system->engine().syncToClock(); // the end is reached, its news not yet delivered
    media.sequencer().setCommand("stop");
    media.deliver();
    EXPECT_EQ(media.sequencerDone, 0);
}

TEST_F(SequencerTest, RecordAndSaveAreNotSequencerCommands)
{
    ASSERT_TRUE(writeNote(path("a.mid"), 100, 500));
    open(path("a.mid"));
    for (const char *command : {"record", "save", "rewind"}) {
        media.sequencer().setCommand(command);
        EXPECT_FALSE(media.sequencer().lastCommandSucceeded()) << command;
    }
    EXPECT_EQ(media.sequencer().length(), 500);
}

TEST_F(SequencerTest, ClosedSequencerRefusesCommandsHarmlessly)
{
    for (const char *command : {"play", "stop", "close"}) {
        media.sequencer().setCommand(command);
        EXPECT_FALSE(media.sequencer().lastCommandSucceeded()) << command;
    }
    media.advanceMs(1000);
    EXPECT_EQ(media.sequencerDone, 0);
    EXPECT_EQ(media.sequencer().length(), 0);
}

TEST_F(SequencerTest, NoSoundFontMeansOpenFailsWithLengthZero)
{
    ManualMedia bare{QString()};
    // Waiting settles the state first, so the open below fails for want of a SoundFont and not
    // because one is still loading.
    EXPECT_EQ(bare.system->waitForSoundFont(), media::SoundFontState::Missing);
    ASSERT_TRUE(writeNote(path("a.mid"), 100, 1000));
    bare.sequencer().setFileName(path("a.mid"));
    bare.sequencer().setCommand("open");
    EXPECT_FALSE(bare.sequencer().lastCommandSucceeded());
    EXPECT_EQ(bare.sequencer().length(), 0);
}

TEST_F(SequencerTest, UnusableSoundFontIsToldApartFromAMissingOne)
{
    QFile bogus(path("bogus.sf2"));
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("RIFF, but not a SoundFont");
    bogus.close();
    ManualMedia broken{path("bogus.sf2")};
    // Loading is not the state expected at the end, so a signal that never comes fails the test.
    // It is looked for only after deliver(), which hands on the waiting news.
    media::SoundFontState told = media::SoundFontState::Loading;
    QObject::connect(broken.system.get(), &media::MediaSystem::soundFontStateChanged,
                     [&told](media::SoundFontState state) { told = state; });
    EXPECT_EQ(broken.system->waitForSoundFont(), media::SoundFontState::Unusable);
    broken.deliver();
    EXPECT_EQ(told, media::SoundFontState::Unusable);

    ASSERT_TRUE(writeNote(path("a.mid"), 100, 1000));
    broken.sequencer().setFileName(path("a.mid"));
    broken.sequencer().setCommand("open");
    EXPECT_FALSE(broken.sequencer().lastCommandSucceeded());
}

TEST_F(SequencerTest, LoadedSoundFontIsAnnounced)
{
    media::SoundFontState told = media::SoundFontState::Loading;
    QObject::connect(media.system.get(), &media::MediaSystem::soundFontStateChanged,
                     [&told](media::SoundFontState state) { told = state; });
    EXPECT_EQ(media.system->waitForSoundFont(), media::SoundFontState::Loaded);
    media.deliver();
    EXPECT_EQ(told, media::SoundFontState::Loaded);
    EXPECT_EQ(media.system->soundFontSearch().path, smallSoundFont);
}

// Ticks count on both devices the same way.
class DeviceTicks : public SequencerTest, public ::testing::WithParamInterface<bool> {
protected:
    // True stands for the recorder, false for the sequencer. ticks() and openDevice() choose by
    // the same flag and must agree with this.
    MediaDevice &device() { return GetParam() ? media.recorder() : media.sequencer(); }
    int ticks() const { return GetParam() ? media.recorderTicks : media.sequencerTicks; }
    void openDevice()
    {
        const QString file = GetParam() ? path("t.wav") : path("a.mid");
        ASSERT_TRUE(GetParam() ? writeWav(file, 2, 16, 44100, 16) : writeNote(file, 100, 60000));
        device().setFileName(file);
        device().setCommand("open");
        ASSERT_TRUE(device().lastCommandSucceeded());
    }
};

TEST_P(DeviceTicks, EveryIntervalAndNoneAtZero)
{
    openDevice();
    device().setUpdateInterval(1000);
    // Nothing is playing: being open is enough for ticks. 3500 ms hold three whole intervals of
    // 1000, then 1000 / 250 adds four, making 7; the 500 ms left over from the first interval add
    // none.
    media.advanceMs(3500);
    EXPECT_EQ(ticks(), 3);
    device().setUpdateInterval(250);
    media.advanceMs(1000);
    EXPECT_EQ(ticks(), 7);
    device().setUpdateInterval(0);
    media.advanceMs(3000);
    EXPECT_EQ(ticks(), 7);
}

TEST_P(DeviceTicks, NoneWhileClosed)
{
    // An interval set while closed is kept for the next open: 2500 ms closed give no tick, then
    // 1000 ms open give one.
    device().setUpdateInterval(1000);
    media.advanceMs(2500);
    EXPECT_EQ(ticks(), 0);
    openDevice();
    media.advanceMs(1000);
    EXPECT_EQ(ticks(), 1);
    device().setCommand("close");
    media.advanceMs(3000);
    EXPECT_EQ(ticks(), 1);
}

TEST_P(DeviceTicks, TicksAlreadyOnTheirWayAreDroppedAtZero)
{
    openDevice();
    device().setUpdateInterval(1000);
    // Two ticks, for 1000 and 2000 ms, are now due but undelivered. An interval of 0 must drop
    // these as well as stop new ones.
    media.clock.advance(std::chrono::milliseconds(2500));
    media.system->engine().syncToClock();
    device().setUpdateInterval(0);
    media.deliver();
    EXPECT_EQ(ticks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceTicks, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Recorder" : "Sequencer"; });

TEST(MediaSystemShutdown, StopsMidPlaybackAndLeavesTheDevicesInert)
{
    QTemporaryDir dir;
    const QString midi = QDir(dir.path()).filePath("a.mid");
    const QString wav = QDir(dir.path()).filePath("t.wav");
    ASSERT_TRUE(writeNote(midi, 1000, 60000));
    ASSERT_TRUE(writeWav(wav, 2, 16, 44100, 10));
    ManualMedia media;
    media.recorder().setFileName(wav);
    media.recorder().setCommand("open");
    media.recorder().setCommand("record");
    media.sequencer().setFileName(midi);
    media.sequencer().setCommand("open");
    media.sequencer().setNotify(true);
    media.sequencer().setCommand("play");
    media.advanceMs(500);

    // Comes while the recorder records and the sequencer is halfway through a note. The device
    // objects can still be called afterwards, but refuse to open.
    media.system->shutdown();
    media.sequencer().setCommand("open");
    EXPECT_FALSE(media.sequencer().lastCommandSucceeded());
    // Two minutes are past the file's end at 60000 ms, so a playback that outlived the shutdown
    // would be counted.
    media.clock.advance(std::chrono::minutes(2));
    media.deliver(); // returns at once: the engine is gone
    EXPECT_EQ(media.sequencerDone, 0);
    media.system.reset();
}

} // namespace
