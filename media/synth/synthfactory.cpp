#include "media/synth/synthfactory.h"

#include "media/synth/synthesizer.h"

#include <malloc.h>

namespace media {

SynthFactory::SynthFactory(SoundFontSearch search, int sampleRate, std::function<void(SoundFontState)> stateChanged)
    : m_search(std::move(search))
    , m_sampleRate(sampleRate)
    , m_stateChanged(std::move(stateChanged))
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
    const std::string path = m_search.path.toStdString();
    if (path.empty()) {
        settle(SoundFontState::Missing);
        return;
    }
    std::shared_ptr<Synthesizer> first = Synthesizer::create(path, m_sampleRate);
    if (!first) {
        settle(SoundFontState::Unusable);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_spare = std::move(first);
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
        lock.unlock();
        if (!trash.empty()) {
            trash.clear();
            // A synthesiser's preset tables are many small blocks: hand the
            // freed pages back, or each new synthesiser grows the heap again.
            malloc_trim(0);
        }
        std::shared_ptr<Synthesizer> spare;
        if (makeSpare)
            spare = Synthesizer::create(path, m_sampleRate);
        lock.lock();
        if (makeSpare) {
            // The SoundFont loaded once; failing now means the file changed or
            // memory ran out: the files opened from now on fail to open.
            m_spareFailed = !spare;
            m_spare = std::move(spare);
            m_changed.notify_all();
        }
    }
}

bool SynthFactory::spareWanted() const
{
    return !m_spare && !m_spareFailed && (m_handedOut <= 1 || m_waiting > 0);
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
    m_changed.notify_all();
    m_changed.wait(lock, [this] {
        return m_quit || m_state == SoundFontState::Missing || m_state == SoundFontState::Unusable || m_spare
            || m_spareFailed;
    });
    --m_waiting;
    if (m_quit || !m_spare)
        return nullptr;
    ++m_handedOut;
    std::shared_ptr<Synthesizer> taken = std::move(m_spare);
    m_changed.notify_all();
    return taken;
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
