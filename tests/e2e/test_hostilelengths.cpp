// Files whose length no program could play are refused before anything is
// rendered, and the renderer renders the length it read, and not on after a
// write has failed.
#include "media/engine/audioengine.h"
#include "media/render/resultrenderer.h"
#include "media/render/resulttail.h"
#include "media/synth/synthfactory.h"
#include "mounts.h"
#include "stackharness.h"
#include "tests/midi/hostilelengths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>

using namespace stacktest;
using media::ResultRenderer;
using testsupport::ScopedMount;

namespace {

// The window's run over them all ends inside the click that starts it: each
// is refused as its length is read, none is played, so no time need pass.
TEST(HostileLengths, TheWindowRefusesEachBeforeAnyPlayback)
{
    StackHarness h;
    QStringList sources;
    QByteArray log;
    for (const miditest::HostileLength &c : miditest::hostileLengths()) {
        const QString path = h.root.filePath(QStringLiteral("midi/%1.mid").arg(QLatin1String(c.name)));
        ASSERT_TRUE(
            writeFile(path, QByteArray(reinterpret_cast<const char *>(c.bytes.data()), qsizetype(c.bytes.size()))));
        sources << path;
        log += QFile::encodeName(path) + " illisible, vide ou trop long\r\n";
    }
    ASSERT_TRUE(QDir().mkpath(h.wavDir()));
    h.controls.list = sources;
    h.conversion->convertirClick();

    EXPECT_TRUE(h.runEnded());
    EXPECT_EQ(h.media.sequencerTicks, 0);
    EXPECT_EQ(contents(h.anomalyLogPath()), log);
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(entries(h.wavDir()), QStringList());
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        media::SoundFontSearch search;
        search.path = mediatest::smallSoundFont;
        factory = std::make_unique<media::SynthFactory>(search, media::AudioEngine::sampleRate);
        ASSERT_EQ(factory->waitUntilSettled(), media::SoundFontState::Loaded);
    }

    // Runs the jobs to their end; their outcomes in order.
    std::vector<ResultRenderer::Outcome> render(ResultRenderer &renderer, std::size_t jobs)
    {
        std::vector<ResultRenderer::Outcome> outcomes(jobs, ResultRenderer::Outcome::Cancelled);
        while (!renderer.finished()) {
            for (const ResultRenderer::Report &r : renderer.waitForReports(std::chrono::milliseconds(100)))
                outcomes[r.job] = r.outcome;
        }
        for (const ResultRenderer::Report &r : renderer.waitForReports(std::chrono::milliseconds(0)))
            outcomes[r.job] = r.outcome;
        return outcomes;
    }

    StackHarness h;
    std::unique_ptr<media::SynthFactory> factory;
    const media::WavFormat stereo44{2, 16, media::AudioEngine::sampleRate};
};

// A file is rendered to the length its own bytes give, and its tail: the
// length a caller put in the job is not what counts.
TEST_F(Renderer, RendersTheLengthOfTheBytesItRead)
{
    const QString source = h.writeSource(QStringLiteral("three.mid"), 3'000);
    const std::int64_t length = 3 * media::AudioEngine::sampleRate + media::resultTailFrames;
    const QString result = h.wavDir() + QStringLiteral("/three.wav");
    ASSERT_TRUE(QDir().mkpath(h.wavDir()));
    ResultRenderer renderer(*factory, {{source, result, stereo44, media::AudioEngine::sampleRate + 77}}, 1);
    EXPECT_EQ(render(renderer, 1), std::vector{ResultRenderer::Outcome::Saved});
    EXPECT_EQ(renderer.renderedFrames(), length);
    EXPECT_EQ(renderer.framesToRender(), length);
    EXPECT_EQ(mediatest::readWavHeader(result).frames, length);
}

// A result that fills its 64 kB folder fails within a fraction of a second of
// audio; a minute of music is not rendered on into nothing.
TEST_F(Renderer, StopsAtTheFirstFailedWrite)
{
    const QString source = h.writeSource(QStringLiteral("minute.mid"), 60'000);
    const std::int64_t accepted = 60 * media::AudioEngine::sampleRate + media::resultTailFrames;
    ASSERT_TRUE(QDir().mkpath(h.wavDir()));
    const ScopedMount full = ScopedMount::tmpfs(h.wavDir(), 64 * 1024);
    ASSERT_TRUE(full.ok()) << full.error().toStdString();
    ResultRenderer renderer(*factory, {{source, h.wavDir() + QStringLiteral("/minute.wav"), stereo44, accepted}}, 1);
    EXPECT_EQ(render(renderer, 1), std::vector{ResultRenderer::Outcome::NotWritten});
    // What fits in the folder, plus a block: far from the whole minute.
    EXPECT_LT(renderer.renderedFrames(), media::AudioEngine::sampleRate);
    EXPECT_EQ(entries(h.wavDir()), QStringList());
}

// A clock that moves on a millisecond each time it is read: the renderer reads
// it once per block, so a limit stops a file after a known number of blocks,
// whatever the machine's speed.
class SteppingClock final : public media::Clock {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::milliseconds(++m_reads); }

private:
    mutable std::atomic<std::int64_t> m_reads{0};
};

// A file past its time limit is stopped and leaves nothing (an older result
// stays as it was); the next file is rendered in full.
TEST_F(Renderer, ATimeLimitStopsOneFileAndTheNextGoesOn)
{
    const QString endless = h.writeSource(QStringLiteral("endless.mid"), 60'000);
    const QString brief = h.writeSource(QStringLiteral("brief.mid"), 2'000);
    const std::int64_t endlessFrames = 60 * media::AudioEngine::sampleRate + media::resultTailFrames;
    const std::int64_t briefFrames = 2 * media::AudioEngine::sampleRate + media::resultTailFrames;
    ASSERT_TRUE(QDir().mkpath(h.wavDir()));
    const QString older = h.wavDir() + QStringLiteral("/endless.wav");
    ASSERT_TRUE(writeFile(older, "an older result"));

    SteppingClock clock;
    ResultRenderer renderer(*factory,
                            {{endless, older, stereo44, endlessFrames},
                             {brief, h.wavDir() + QStringLiteral("/brief.wav"), stereo44, briefFrames}},
                            1, {std::chrono::seconds(1), &clock});
    EXPECT_EQ(render(renderer, 2), (std::vector{ResultRenderer::Outcome::TimedOut, ResultRenderer::Outcome::Saved}));
    // A second of looks, one a block: 1000 blocks of the endless file.
    EXPECT_EQ(renderer.renderedFrames(), 1000 * media::AudioEngine::blockFrames + briefFrames);
    EXPECT_EQ(entries(h.wavDir()), (QStringList{"brief.wav", "endless.wav"}));
    EXPECT_EQ(contents(older), QByteArray("an older result"));
    EXPECT_EQ(mediatest::readWavHeader(h.wavDir() + QStringLiteral("/brief.wav")).frames, briefFrames);
}

} // namespace
