#include "media/synth/synthfactory.h"

#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthesizer.h"

#include <malloc.h>

namespace media {

SynthFactory::SynthFactory(SoundFontSearch search, int sampleRate, std::function<void(SoundFontState)> stateChanged,
                           Maker make)
    : m_search(search)
    , m_sampleRate(sampleRate)
    , m_stateChanged(std::move(stateChanged))
    , m_make(make ? std::move(make) : Maker([](std::shared_ptr<const SoundFontFile> soundFont, int sampleRate) {
        return Synthesizer::create(std::move(soundFont), sampleRate);
    }))
    , m_requested(std::move(search))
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

SoundFontSearch SynthFactory::search() const
{
    std::lock_guard lock(m_mutex);
    return m_search;
}

QString SynthFactory::refused() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

QString SynthFactory::unusable() const
{
    std::lock_guard lock(m_mutex);
    return m_unusable;
}

void SynthFactory::load(SoundFontSearch search)
{
    {
        std::lock_guard lock(m_mutex);
        m_requested = std::move(search);
        m_refused.clear();
        m_state = SoundFontState::Loading;
        // Made from the SoundFont being replaced: no file may play it now.
        if (m_spare)
            m_trash.push_back(std::move(m_spare));
    }
    m_changed.notify_all();
}

void SynthFactory::settle(SoundFontState state)
{
    // Told before anyone waiting can see the new state, so that the news is
    // on its way by the time waitUntilSettled() returns.
    m_state = state;
    m_settled = state;
    if (m_stateChanged)
        m_stateChanged(state);
}

void SynthFactory::loadRequested(std::unique_lock<std::mutex> &lock)
{
    SoundFontSearch search = std::move(*m_requested);
    m_requested.reset();
    lock.unlock();
    const QByteArray path = pathBytes(search.path);
    // Opened once, from the bottom of the stack up: replacing or deleting the
    // files later changes nothing here.
    std::shared_ptr<const SoundFontFile> soundFont;
    QString unusable;
    const QStringList stack = path.isEmpty() ? QStringList() : QStringList{search.path} + search.stacked;
    for (qsizetype i = stack.size() - 1; i >= 0 && unusable.isEmpty(); --i) {
        soundFont = SoundFontFile::open(pathBytes(stack[i]).toStdString(), std::move(soundFont));
        if (!soundFont)
            unusable = stack[i];
    }
    std::shared_ptr<Synthesizer> first = soundFont ? m_make(soundFont, m_sampleRate) : nullptr;
    if (soundFont && !first)
        unusable = firstUnusable(search);
    lock.lock();
    if (m_quit || m_requested) {
        // A newer load overrides this one, loaded or not.
        if (first)
            m_trash.push_back(std::move(first));
        return;
    }
    if (first) {
        // The file before stays open as long as synthesisers made from it live.
        m_soundFont = std::move(soundFont);
        if (m_spare)
            m_trash.push_back(std::move(m_spare));
        m_spare = std::move(first);
        m_spareFailed = false;
        m_idleAfterFailure = false;
        m_unusable.clear();
        m_search = std::move(search);
        settle(SoundFontState::Loaded);
    } else if (m_settled == SoundFontState::Loading) {
        // The first load: there is nothing before it to keep.
        m_search = std::move(search);
        m_unusable = unusable;
        settle(path.isEmpty() ? SoundFontState::Missing : SoundFontState::Unusable);
    } else {
        m_refused = search.path;
        settle(m_settled);
    }
    m_changed.notify_all();
}

void SynthFactory::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_requested || spareWanted() || !m_trash.empty(); });
        if (m_quit)
            return;
        if (m_requested) {
            loadRequested(lock);
            continue;
        }
        std::vector<std::shared_ptr<Synthesizer>> trash;
        trash.swap(m_trash);
        const bool makeSpare = spareWanted();
        const bool awaited = m_waiting > 0;
        const std::shared_ptr<const SoundFontFile> soundFont = m_soundFont;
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
        if (makeSpare && m_requested) {
            // Made from a SoundFont on its way out.
            if (spare)
                m_trash.push_back(std::move(spare));
        } else if (makeSpare) {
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

QString SynthFactory::firstUnusable(const SoundFontSearch &search) const
{
    if (search.stacked.isEmpty())
        return search.path;
    // Only once loading failed: each is opened and loaded once more on its own.
    for (const QString &path : QStringList{search.path} + search.stacked) {
        const std::shared_ptr<const SoundFontFile> alone = SoundFontFile::open(pathBytes(path).toStdString());
        if (!alone || !m_make(alone, m_sampleRate))
            return path;
    }
    return search.path;
}

bool SynthFactory::spareWanted() const
{
    if (!m_soundFont || m_state == SoundFontState::Loading || m_spare || m_spareFailed)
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
    // While a SoundFont loads, the spare of the one before is no more to be had.
    m_changed.wait(lock, [this] {
        return m_quit
            || (m_state != SoundFontState::Loading
                && (m_state == SoundFontState::Missing || m_state == SoundFontState::Unusable || m_spare
                    || m_spareFailed));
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
    return make(SynthSetup{});
}

std::shared_ptr<Synthesizer> SynthFactory::make(const SynthSetup &setup)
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
    std::shared_ptr<Synthesizer> made =
        setup == SynthSetup{} ? m_make(soundFont, m_sampleRate) : Synthesizer::create(soundFont, m_sampleRate, setup);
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
