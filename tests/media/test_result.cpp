// Where a recorded result starts and ends in the synthesiser mode, whatever the
// window does between "record", "play" and "save".
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mediatest;

namespace {

constexpr std::int64_t tuneMs = 1000;
constexpr std::int64_t tuneFrames = tuneMs * 44100 / 1000;
constexpr std::int64_t tailFrames = 22050;

// When the window gets round to each step, in milliseconds of the hand clock.
struct Timing {
    const char *name;
    std::int64_t recordToPlayMs; // "record" ... "play": a slow window, a synthesiser to wait for
    std::int64_t playToSaveMs; // "play" ... "save"
    std::int64_t expectedFrames; // at 44100 Hz; -1: up to the save, within a block
};

const Timing timings[] = {
    {"OnTime", 0, tuneMs + 500, tuneFrames + tailFrames},
    {"SlowBeforePlay", 370, tuneMs + 500, tuneFrames + tailFrames},
    {"SaveLateAfterTheEnd", 0, tuneMs + 4000, tuneFrames + tailFrames},
    {"SlowAndLate", 1234, tuneMs + 2345, tuneFrames + tailFrames},
    {"SavedMidFile", 250, 600, -1},
    {"SavedWithinTheTail", 0, tuneMs + 200, -1},
};

class ResultBounds : public ::testing::TestWithParam<Timing> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeWav(path("template.wav"), 2, 16, 44100, 16));
        // A chord at time zero, so that any silence left before it shows.
        ASSERT_TRUE(writeMidi(
            path("tune.mid"),
            {{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {0, {0x90, 64, 90}}, {600, {0x80, 60, 0}}, {700, {0x80, 64, 0}}},
            500, std::uint32_t(tuneMs)));
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // What the window does with one file, on the given timing.
    Wav convert(const Timing &timing, const QString &result)
    {
        ManualMedia media;
        media.recorder().setFileName(path("template.wav"));
        media.recorder().setCommand("open");
        media.recorder().setCommand("record");
        media.advanceMs(timing.recordToPlayMs);
        media.sequencer().setFileName(path("tune.mid"));
        media.sequencer().setCommand("Open");
        media.sequencer().setNotify(true);
        media.sequencer().setCommand("play");
        media.advanceMs(timing.playToSaveMs);
        media.recorder().setFileName(result);
        media.recorder().setCommand("save");
        EXPECT_TRUE(media.recorder().lastCommandSucceeded());
        return readWav(result);
    }

    QTemporaryDir dir;
};

TEST_P(ResultBounds, StartsAtTheFilesTimeZeroAndEndsHalfASecondAfterIt)
{
    const Timing timing = GetParam();
    const Wav onTime = convert(timings[0], path("ontime.wav"));
    const Wav wav = convert(timing, path("result.wav"));
    ASSERT_TRUE(onTime.ok);
    ASSERT_TRUE(wav.ok);
    EXPECT_LT(firstSound(wav), media::AudioEngine::blockFrames) << "silence before the file's first note";

    if (timing.expectedFrames >= 0) {
        EXPECT_EQ(wav.frames, timing.expectedFrames);
        EXPECT_TRUE(wav.samples == onTime.samples) << "not the same bytes as a result saved on time";
        return;
    }
    // Saved before the end: what was played up to the save, on the block that holds it.
    const std::int64_t saveFrame = timing.playToSaveMs * 44100 / 1000;
    EXPECT_GE(wav.frames, saveFrame);
    EXPECT_LT(wav.frames, saveFrame + media::AudioEngine::blockFrames);
    ASSERT_LE(wav.frames, onTime.frames);
    EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), onTime.samples.begin()))
        << "the part saved early differs from the same part of the whole result";
}

INSTANTIATE_TEST_SUITE_P(Timings, ResultBounds, ::testing::ValuesIn(timings),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
