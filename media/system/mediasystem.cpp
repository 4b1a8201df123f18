#include "media/system/mediasystem.h"

#include "media/devices/clock.h"
#include "media/engine/audioengine.h"
#include "media/engine/outputgains.h"
#include "media/engine/soundoutput.h"
#include "media/synth/synthfactory.h"
#include "media/system/recorder.h"
#include "media/system/sequencer.h"

#include <deque>
#include <mutex>

namespace media {

// Carries the engine's news to the user-interface thread. The news waits in a
// queue of its own; the event loop only carries the call that empties it, so
// that everything handed from the engine's thread to the user interface's
// passes through the queue's lock, where ThreadSanitizer sees it.
class MediaSystem::Listener final : public EngineListener {
public:
    explicit Listener(MediaSystem &system)
        : m_system(system)
    {
    }

    // Before the devices' first request: the engine only speaks of a device
    // after the device has spoken to it.
    void setDevices(EngineDevice &sequencer, EngineDevice &recorder)
    {
        m_devices[std::size_t(DeviceId::Sequencer)] = &sequencer;
        m_devices[std::size_t(DeviceId::Recorder)] = &recorder;
    }

    void engineEvent(DeviceId device, EngineEvent event, std::uint32_t generation) override
    {
        push(News{device, event, generation, nullptr});
    }

    void release(std::shared_ptr<void> object) override { push(News{{}, {}, 0, std::move(object)}); }

    // User-interface thread: one piece of news at a time, in order, so that a
    // handler that lets the event loop run (the pause after each file) takes
    // the next ones in their turn.
    void deliver()
    {
        for (;;) {
            News news;
            {
                std::lock_guard lock(m_mutex);
                if (m_news.empty())
                    return;
                news = std::move(m_news.front());
                m_news.pop_front();
            }
            // A released object is destroyed here, at the end of the turn.
            if (!news.released)
                m_devices[std::size_t(news.device)]->engineEvent(news.event, news.generation);
        }
    }

private:
    struct News {
        DeviceId device{};
        EngineEvent event{};
        std::uint32_t generation = 0;
        std::shared_ptr<void> released;
    };

    void push(News news)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            wake = m_news.empty();
            m_news.push_back(std::move(news));
        }
        // Queued news is taken with the news before it.
        if (wake)
            QMetaObject::invokeMethod(&m_system, "deliverEngineNews", Qt::QueuedConnection);
    }

    MediaSystem &m_system;
    EngineDevice *m_devices[2] = {};
    std::mutex m_mutex;
    std::deque<News> m_news;
};

MediaSystem::MediaSystem(QObject *parent)
    : MediaSystem(inputModeFromEnvironment(), parent)
{
}

MediaSystem::MediaSystem(InputMode input, QObject *parent)
    : MediaSystem(input, Pacing::RealTime, findSoundFont(), parent)
{
}

MediaSystem::MediaSystem(InputMode input, Pacing pacing, SoundFontSearch soundFont, QObject *parent)
    : MediaSystem(std::make_unique<SteadyClock>(), nullptr, std::move(soundFont), input, pacing, parent)
{
}

MediaSystem::MediaSystem(const Clock &clock, SoundFontSearch soundFont, InputMode input, QObject *parent)
    : MediaSystem(nullptr, &clock, std::move(soundFont), input, Pacing::RealTime, parent)
{
}

MediaSystem::MediaSystem(std::unique_ptr<Clock> ownClock, const Clock *clock, SoundFontSearch soundFont,
                         InputMode input, Pacing pacing, QObject *parent)
    : QObject(parent)
    , m_input(input)
    , m_pacing(pacing)
    , m_ownClock(std::move(ownClock))
    , m_clock(m_ownClock ? m_ownClock.get() : clock)
    , m_gains(std::make_unique<OutputGains>())
{
    // The state itself is read on the user interface's thread, from the atomic
    // that holds it: nothing else crosses over.
    m_factory = std::make_unique<SynthFactory>(std::move(soundFont), AudioEngine::sampleRate, [this](SoundFontState) {
        QMetaObject::invokeMethod(this, "announceSoundFontState", Qt::QueuedConnection);
    });
    m_listener = std::make_unique<Listener>(*this);
    m_engine = std::make_unique<AudioEngine>(*m_clock, *m_gains, *m_factory, *m_listener,
                                             std::make_unique<SoundOutput>(AudioEngine::sampleRate), m_pacing);
    m_sequencer = std::make_unique<Sequencer>(*m_engine, *m_factory);
    m_recorder = std::make_unique<Recorder>(*m_engine, m_input);
    m_listener->setDevices(*m_sequencer, *m_recorder);
}

MediaSystem::~MediaSystem()
{
    shutdown();
}

void MediaSystem::shutdown()
{
    m_engine->stop();
    m_factory->stop();
}

const Clock &MediaSystem::clock() const
{
    return m_pacing == Pacing::FreeRunning ? m_engine->renderedTime() : *m_clock;
}

MediaDevice &MediaSystem::sequencer()
{
    return *m_sequencer;
}

MediaDevice &MediaSystem::recorder()
{
    return *m_recorder;
}

OutputVolume &MediaSystem::outputVolume()
{
    return *m_gains;
}

const OutputGains &MediaSystem::outputGains() const
{
    return *m_gains;
}

void MediaSystem::deliverEngineNews()
{
    m_listener->deliver();
}

void MediaSystem::announceSoundFontState()
{
    emit soundFontStateChanged(m_factory->state());
}

void MediaSystem::setSaveFiles(SaveFileFactory files)
{
    m_recorder->setSaveFiles(std::move(files));
}

void MediaSystem::setRecordingFolder(const QString &folder)
{
    m_recorder->setRecordingFolder(folder);
}

SoundFontState MediaSystem::soundFontState() const
{
    return m_factory->state();
}

SoundFontSearch MediaSystem::soundFontSearch() const
{
    return m_factory->search();
}

void MediaSystem::loadSoundFont(SoundFontSearch soundFont)
{
    m_factory->load(std::move(soundFont));
}

QString MediaSystem::soundFontRefused() const
{
    return m_factory->refused();
}

SoundFontState MediaSystem::waitForSoundFont()
{
    return m_factory->waitUntilSettled();
}

} // namespace media
