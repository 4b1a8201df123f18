// A synthesiser that cannot be made fails the one file that waited for it, and
// no other.
#include "media/engine/audioengine.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"
#include "mediatestkit.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>

namespace {

const int rate = media::AudioEngine::sampleRate;

// Makes real synthesisers but for the attempts numbered in `failing` (the
// first, at loading, is 1); tells when attempt `watched` begins.
class FailingMaker {
public:
    FailingMaker(std::set<int> failing, int watched)
        : m_failing(std::move(failing))
        , m_watched(watched)
    {
    }

    media::SynthFactory::Maker maker()
    {
        return [this](std::shared_ptr<const media::SoundFontFile> soundFont, int sampleRate) {
            int attempt = 0;
            {
                std::lock_guard lock(m_mutex);
                attempt = ++m_attempts;
            }
            if (attempt == m_watched)
                m_begun.set_value();
            return m_failing.count(attempt) ? nullptr : media::Synthesizer::create(std::move(soundFont), sampleRate);
        };
    }
    void waitForWatched() { m_begun.get_future().wait(); }

private:
    const std::set<int> m_failing;
    const int m_watched;
    std::mutex m_mutex;
    int m_attempts = 0;
    std::promise<void> m_begun;
};

TEST(SynthFactoryFailure, AFailureAFileWaitedForFailsThatFileOnly)
{
    // Attempts: 1 at loading, 2 the spare after the first take; with two out,
    // the third is made only once take() waits for it, and fails.
    FailingMaker failing({3}, 3);
    media::SynthFactory factory(media::SoundFontSearch{mediatest::smallSoundFont, {}}, rate, {}, failing.maker());
    ASSERT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded);
    std::vector<std::shared_ptr<media::Synthesizer>> out{factory.take(), factory.take()};
    ASSERT_TRUE(out[0] && out[1]);

    EXPECT_FALSE(factory.take());
    for (int file = 0; file < 2; ++file)
        EXPECT_TRUE(factory.take()) << "file " << file << " after the failure";
}

TEST(SynthFactoryFailure, AFailureNobodyWaitedForFailsNoFile)
{
    // The spare made after the first take fails while nobody asks for it.
    FailingMaker failing({2}, 2);
    media::SynthFactory factory(media::SoundFontSearch{mediatest::smallSoundFont, {}}, rate, {}, failing.maker());
    ASSERT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded);
    std::shared_ptr<media::Synthesizer> first = factory.take();
    ASSERT_TRUE(first);
    failing.waitForWatched();

    for (int file = 0; file < 3; ++file)
        EXPECT_TRUE(factory.take()) << "file " << file << " after the failure";
}

} // namespace
