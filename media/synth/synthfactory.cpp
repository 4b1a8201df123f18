#include "media/synth/synthfactory.h"

#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthesizer.h"

#include <malloc.h>

namespace media {

SynthFactory::SynthFactory(SoundFontSearch search, int sampleRate, std::function<void(SoundFontState)> stateChanged,
                           Maker make)
    : m_search(std::move(search))
    , m_sampleRate(sampleRate)
    , m_stateChanged(std::move(stateChanged))
    , m_make(make ? std::move(make) : Maker(Synthesizer::create))
{
    m_thread = std::thread([this] { run(); });
}

SynthFactory::~SynthFactory()
{
    stop();
}

void SynthFactory::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::shared_ptr<Synthesizer> spare;
    std::vector<std::shared_ptr<Synthesizer>> trash;
    {
        std::lock_guard lock(m_mutex);
        spare = std::move(m_spare);
        trash.swap(m_trash);
    }
}

void SynthFactory::settle(SoundFontState state)
{
    {
        // Told before anyone waiting can see the new state, so that the news is
        // on its way by the time waitUntilSettled() returns.
        std::lock_guard lock(m_mutex);
        m_state = state;
        if (m_stateChanged)
            m_stateChanged(state);
    }
    m_changed.notify_all();
}

void SynthFactory::run()
{
    const QByteArray path = pathBytes(m_search.path);
    if (path.isEmpty()) {
        settle(SoundFontState::Missing);
        return;
    }
    // Opened once: replacing or deleting the file later changes nothing here.
    const std::shared_ptr<const SoundFontFile> soundFont = SoundFontFile::open(path.toStdString());
    std::shared_ptr<Synthesizer> first = soundFont ? m_make(soundFont, m_sampleRate) : nullptr;
    if (!first) {
        settle(SoundFontState::Unusable);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_spare = std::move(first);
        m_soundFont = soundFont;
    }
    settle(SoundFontState::Loaded);

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || spareWanted() || !m_trash.empty(); });
        if (m_quit)
            return;
        std::vector<std::shared_ptr<Synthesizer>> trash;
        trash.swap(m_trash);
        const bool makeSpare = spareWanted();
        const bool awaited = m_waiting > 0;
        lock.unlock();
        if (!trash.empty()) {
            trash.clear();
            // A synthesiser's preset tables are many small blocks: hand the
            // freed pages back, or each new synthesiser grows the heap again.
            malloc_trim(0);
        }
        std::shared_ptr<Synthesizer> spare;
        if (makeSpare)
            spare = m_make(soundFont, m_sampleRate);
        lock.lock();
        if (makeSpare) {
            // The SoundFont loaded once; failing now means memory ran out or the
            // file was written over. The file that waited for this one fails;
            // without a waiter, the next take() asks again.
            if (!spare) {
                m_spareFailed = awaited;
                m_idleAfterFailure = !awaited;
            }
            m_spare = std::move(spare);
            m_changed.notify_all();
        }
    }
}

bool SynthFactory::spareWanted() const
{
    if (m_spare || m_spareFailed)
        return false;
    return m_waiting > 0 || (m_handedOut <= 1 && !m_idleAfterFailure);
}

std::shared_ptr<const SoundFontFile> SynthFactory::soundFontFile() const
{
    std::lock_guard lock(m_mutex);
    return m_soundFont;
}

SoundFontState SynthFactory::waitUntilSettled()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_quit || m_state != SoundFontState::Loading; });
    return m_state;
}

std::shared_ptr<Synthesizer> SynthFactory::take()
{
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_idleAfterFailure = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] {
        return m_quit || m_state == SoundFontState::Missing || m_state == SoundFontState::Unusable || m_spare
            || m_spareFailed;
    });
    --m_waiting;
    if (m_quit || !m_spare) {
        // This caller bore the failure; whoever waits on gets a new attempt.
        m_spareFailed = false;
        m_changed.notify_all();
        return nullptr;
    }
    ++m_handedOut;
    std::shared_ptr<Synthesizer> taken = std::move(m_spare);
    m_changed.notify_all();
    return taken;
}

std::shared_ptr<Synthesizer> SynthFactory::make()
{
    std::shared_ptr<const SoundFontFile> soundFont;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_quit || m_state != SoundFontState::Loading; });
        if (m_quit || m_state != SoundFontState::Loaded)
            return nullptr;
        ++m_handedOut;
        soundFont = m_soundFont;
    }
    std::shared_ptr<Synthesizer> made = m_make(soundFont, m_sampleRate);
    if (!made) {
        std::lock_guard lock(m_mutex);
        --m_handedOut;
        m_changed.notify_all();
    }
    return made;
}

void SynthFactory::dispose(std::shared_ptr<Synthesizer> synth)
{
    if (!synth)
        return;
    {
        std::lock_guard lock(m_mutex);
        --m_handedOut;
        if (!m_quit) {
            m_trash.push_back(std::move(synth));
            m_changed.notify_all();
            return;
        }
    }
    // The thread has ended: synth goes here.
}

} // namespace media
