// Where a recorded result starts and ends in the synthesiser mode, whatever the
// window does between "record", "play" and "save".
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"
#include "media/render/resulttail.h"
#include "media/synth/midiplayer.h"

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

namespace {

// A tail either fixed or waiting for quiet, over a mix given block by block:
// where the result ends is the same whatever the blocks.
TEST(ResultTail, EndsWhereItsRuleSays)
{
    using media::Tail;
    constexpr std::int64_t fileEnd = 30000;
    const std::int64_t quiet = Tail::quietFrames;
    const struct {
        const char *name;
        Tail tail;
        std::int64_t soundUntil; // the mix is loud before this frame, silent after
        float after; // the level after soundUntil
        std::int64_t expected;
        bool rightRings = false; // the right side stays loud after soundUntil
        std::int64_t click = -1; // one loud frame there, in the quiet
    } cases[] = {
        {"half a second", Tail::fixed(22050), fileEnd + 100000, 0.0f, fileEnd + 22050},
        {"none", Tail::fixed(0), fileEnd + 100000, 0.0f, fileEnd},
        {"quiet at the end already", Tail::untilQuiet(), 1000, 0.0f, fileEnd + quiet},
        {"a reverb ringing on", Tail::untilQuiet(), fileEnd + 50000, 0.0f, fileEnd + 50000 + quiet},
        {"just above -90 dBFS never ends", Tail::untilQuiet(), fileEnd, 4e-5f, fileEnd + Tail::longestQuietWait},
        {"just below -90 dBFS", Tail::untilQuiet(), fileEnd, 3e-5f, fileEnd + quiet},
        {"one side still ringing", Tail::untilQuiet(), fileEnd, 0.0f, fileEnd + Tail::longestQuietWait, true},
        {"a click starts the wait again", Tail::untilQuiet(), fileEnd, 0.0f, fileEnd + 2001 + quiet, false,
         fileEnd + 2000},
        {"a click before the end does not count", Tail::untilQuiet(), 1000, 0.0f, fileEnd + quiet, false, fileEnd - 10},
    };
    for (const auto &c : cases) {
        for (const int block : {64, 512, 4096}) {
            SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << block);
            media::ResultLength length(c.tail);
            std::vector<float> mix(2 * std::size_t(block));
            std::int64_t total = 0;
            for (std::int64_t at = 0; !length.complete() && at < 100LL * 44100; at += block) {
                for (int f = 0; f < block; ++f) {
                    // Loud and alternating in sign, so that quiet is never a crossing.
                    const float level = at + f < c.soundUntil ? ((f & 1) ? 0.5f : -0.5f) : c.after;
                    const bool clicked = at + f == c.click;
                    mix[2 * std::size_t(f)] = clicked ? 0.5f : level;
                    mix[2 * std::size_t(f) + 1] = c.rightRings && at + f >= c.soundUntil ? 0.5f : -level;
                }
                const int end = at <= fileEnd && fileEnd < at + block ? int(fileEnd - at) : media::MidiPlayer::notEnded;
                total += length.take(block, end, mix.data());
            }
            EXPECT_TRUE(length.complete());
            EXPECT_EQ(total, c.expected);
        }
    }
}

} // namespace
