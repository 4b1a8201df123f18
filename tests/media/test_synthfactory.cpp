// A synthesiser that cannot be made fails the one file that waited for it, and
// no other.
#include "media/engine/audioengine.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"
#include "mediatestkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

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

// Threads that render without a clock make their synthesisers themselves, at
// the same time: the maker runs on each caller's thread, and two makings are
// under way at once (each waits, a while at most, for the other to begin).
TEST(SynthFactoryMake, EachCallerMakesItsOwnAtOnce)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::thread::id> makers;
    int inside = 0;
    bool together = false;
    int attempts = 0;
    const media::SynthFactory::Maker maker = [&](std::shared_ptr<const media::SoundFontFile> soundFont,
                                                 int sampleRate) {
        std::unique_lock lock(mutex);
        if (++attempts > 1) { // the first is the loading thread's
            makers.insert(std::this_thread::get_id());
            ++inside;
            changed.notify_all();
            if (changed.wait_for(lock, std::chrono::seconds(20), [&] { return inside >= 2; }))
                together = true;
        }
        lock.unlock();
        return media::Synthesizer::create(std::move(soundFont), sampleRate);
    };
    media::SynthFactory factory(media::SoundFontSearch{mediatest::smallSoundFont, {}}, rate, {}, maker);
    ASSERT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded);

    std::shared_ptr<media::Synthesizer> made[2];
    std::thread::id callers[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            callers[i] = std::this_thread::get_id();
            made[i] = factory.make();
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_TRUE(made[0] && made[1] && made[0] != made[1]);
    EXPECT_TRUE(together) << "the second making waited for the first";
    EXPECT_EQ(makers, (std::set<std::thread::id>{callers[0], callers[1]}));
    for (std::shared_ptr<media::Synthesizer> &synth : made)
        factory.dispose(std::move(synth));
}

// A synthesiser that cannot be made fails that caller alone.
TEST(SynthFactoryMake, AFailureFailsThatCallerOnly)
{
    FailingMaker failing({2}, 2);
    media::SynthFactory factory(media::SoundFontSearch{mediatest::smallSoundFont, {}}, rate, {}, failing.maker());
    ASSERT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded);
    EXPECT_FALSE(factory.make());
    std::shared_ptr<media::Synthesizer> next = factory.make();
    EXPECT_TRUE(next);
    factory.dispose(std::move(next));
}

// Without a usable SoundFont there is nothing to make.
TEST(SynthFactoryMake, NothingWithoutASoundFont)
{
    media::SynthFactory factory(media::SoundFontSearch{}, rate);
    EXPECT_EQ(factory.waitUntilSettled(), media::SoundFontState::Missing);
    EXPECT_FALSE(factory.make());
}

} // namespace
