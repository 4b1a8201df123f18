// A synthesiser that cannot be made fails the one file that waited for it, and
// no other.
#include "media/engine/audioengine.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"
#include "mediatestkit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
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

namespace {

// Makes real synthesisers and notes the SoundFont file each was made from; the
// attempt numbered `held` (the first, at loading, is 1) waits until released.
class RecordingMaker {
public:
    explicit RecordingMaker(int held = 0)
        : m_held(held)
    {
    }
    ~RecordingMaker() { release(); }

    media::SynthFactory::Maker maker()
    {
        return [this](std::shared_ptr<const media::SoundFontFile> soundFont, int sampleRate) {
            int attempt = 0;
            {
                std::lock_guard lock(m_mutex);
                attempt = int(m_files.size()) + 1;
                m_files.push_back(soundFont);
            }
            if (attempt == m_held) {
                m_begun.set_value();
                m_released.wait();
            }
            std::unique_ptr<media::Synthesizer> synth = media::Synthesizer::create(soundFont, sampleRate);
            std::lock_guard lock(m_mutex);
            m_madeFrom[synth.get()] = soundFont;
            return synth;
        };
    }

    void waitForHeld() { m_begun.get_future().wait(); }
    void release()
    {
        if (!m_releasedOnce.exchange(true))
            m_release.set_value();
    }
    // The file of attempt `attempt`.
    std::shared_ptr<const media::SoundFontFile> file(int attempt)
    {
        std::lock_guard lock(m_mutex);
        return m_files.at(std::size_t(attempt - 1));
    }
    std::shared_ptr<const media::SoundFontFile> madeFrom(const media::Synthesizer *synth)
    {
        std::lock_guard lock(m_mutex);
        return m_madeFrom.at(synth);
    }
    int attempts()
    {
        std::lock_guard lock(m_mutex);
        return int(m_files.size());
    }
    // How many files the attempts were made from: one per load.
    int filesOpened()
    {
        std::lock_guard lock(m_mutex);
        return int(std::set<std::shared_ptr<const media::SoundFontFile>>(m_files.begin(), m_files.end()).size());
    }

private:
    const int m_held;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<const media::SoundFontFile>> m_files;
    std::map<const media::Synthesizer *, std::shared_ptr<const media::SoundFontFile>> m_madeFrom;
    std::promise<void> m_begun;
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    std::atomic<bool> m_releasedOnce{false};
};

// The states the factory told, in order.
class StateLog {
public:
    std::function<void(media::SoundFontState)> callback()
    {
        return [this](media::SoundFontState state) {
            std::lock_guard lock(m_mutex);
            m_states.push_back(state);
        };
    }
    std::vector<media::SoundFontState> states()
    {
        std::lock_guard lock(m_mutex);
        return m_states;
    }

private:
    std::mutex m_mutex;
    std::vector<media::SoundFontState> m_states;
};

media::SoundFontSearch named(const QString &path)
{
    return media::SoundFontSearch{path, {path}, true, media::SoundFontChooser::Setting};
}

// A second name for the small SoundFont, and a file that is none.
struct SoundFontFiles {
    QTemporaryDir dir;
    QString other = dir.filePath(QStringLiteral("other.sf2"));
    QString junk = dir.filePath(QStringLiteral("junk.sf2"));
    SoundFontFiles()
    {
        QFile::link(mediatest::smallSoundFont, other);
        QFile file(junk);
        if (file.open(QIODevice::WriteOnly))
            file.write("RIFF, mais pas une SoundFont");
    }
};

using State = media::SoundFontState;

} // namespace

TEST(SynthFactoryLoad, AnotherSoundFontServesTheFilesFromThenOnOpenedOnce)
{
    SoundFontFiles files;
    ASSERT_TRUE(QFileInfo(files.other).isFile());
    RecordingMaker making;
    StateLog log;
    media::SynthFactory factory(named(mediatest::smallSoundFont), rate, log.callback(), making.maker());
    ASSERT_EQ(factory.waitUntilSettled(), State::Loaded);
    std::shared_ptr<media::Synthesizer> before = factory.take();
    ASSERT_TRUE(before);

    factory.load(named(files.other));
    EXPECT_EQ(factory.state(), State::Loading);
    ASSERT_EQ(factory.waitUntilSettled(), State::Loaded);
    EXPECT_EQ(factory.search().path, files.other);
    EXPECT_EQ(factory.refused(), QString());

    const std::shared_ptr<const media::SoundFontFile> first = making.madeFrom(before.get());
    for (int file = 0; file < 3; ++file) {
        std::shared_ptr<media::Synthesizer> synth = factory.take();
        ASSERT_TRUE(synth) << "file " << file;
        EXPECT_NE(making.madeFrom(synth.get()), first) << "file " << file;
        factory.dispose(std::move(synth));
    }
    factory.dispose(std::move(before));
    EXPECT_EQ(making.filesOpened(), 2);
    EXPECT_EQ(log.states(), (std::vector<State>{State::Loaded, State::Loaded}));
}

TEST(SynthFactoryLoad, OneThatCannotLoadLeavesWhatWasBefore)
{
    SoundFontFiles files;
    const struct {
        const char *name;
        QString first; // at construction
        State before;
    } cases[] = {
        {"a SoundFont in use", mediatest::smallSoundFont, State::Loaded},
        {"none found", QString(), State::Missing},
        {"one unusable", files.junk, State::Unusable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMaker making;
        media::SynthFactory factory(named(c.first), rate, {}, making.maker());
        ASSERT_EQ(factory.waitUntilSettled(), c.before);

        for (const QString &refused : {files.junk, files.dir.filePath(QStringLiteral("missing.sf2"))}) {
            factory.load(named(refused));
            EXPECT_EQ(factory.waitUntilSettled(), c.before);
            EXPECT_EQ(factory.refused(), refused);
            EXPECT_EQ(factory.search().path, c.first);
            std::shared_ptr<media::Synthesizer> synth = factory.take();
            EXPECT_EQ(bool(synth), c.before == State::Loaded);
            factory.dispose(std::move(synth));
        }

        // A good one after all of that loads.
        factory.load(named(files.other));
        EXPECT_EQ(factory.waitUntilSettled(), State::Loaded);
        EXPECT_EQ(factory.refused(), QString());
        EXPECT_TRUE(factory.take());
    }
}

TEST(SynthFactoryLoad, ALaterLoadOverridesOneUnderWayAndAWaitingFileGetsIt)
{
    SoundFontFiles files;
    // Attempt 1 loads the first SoundFont; attempt 2, the load of `junk`
    // replaced before it ends, waits.
    RecordingMaker making(2);
    StateLog log;
    media::SynthFactory factory(named(mediatest::smallSoundFont), rate, log.callback(), making.maker());
    ASSERT_EQ(factory.waitUntilSettled(), State::Loaded);

    factory.load(named(files.other));
    making.waitForHeld();
    // A file opened now waits for the SoundFont on its way, not the one before.
    auto waiting = std::async(std::launch::async, [&factory] { return factory.take(); });
    factory.load(named(files.junk));
    factory.load(named(mediatest::smallSoundFont));
    making.release();

    std::shared_ptr<media::Synthesizer> synth = waiting.get();
    ASSERT_TRUE(synth);
    EXPECT_EQ(factory.state(), State::Loaded);
    EXPECT_EQ(factory.search().path, mediatest::smallSoundFont);
    EXPECT_EQ(factory.refused(), QString());
    // Made from the last load's file: neither the first one's nor the replaced one's.
    EXPECT_NE(making.madeFrom(synth.get()), making.file(1));
    EXPECT_NE(making.madeFrom(synth.get()), making.file(2));
    // The junk one was never opened for a synthesiser: the last load came first.
    EXPECT_EQ(making.filesOpened(), 3);
    // Told once for the three loads.
    EXPECT_EQ(log.states(), (std::vector<State>{State::Loaded, State::Loaded}));
}
