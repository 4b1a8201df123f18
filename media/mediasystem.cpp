/*
 * Builds the parts for playing and recording, joins them and hands them out by reference. The
 * other constructors all lead to the last one, which makes the gains, the factory and the listener
 * before the engine that is given them, and then the two devices on top of the engine. News
 * travels the other way: Listener and the factory's callback queue it, so it is delivered only
 * when the event loop of the receiving object's thread runs.
 */
#include "media/mediasystem.h"

#include "media/audioengine.h"
#include "media/clock.h"
#include "media/outputgains.h"
#include "media/recorder.h"
#include "media/sequencer.h"
#include "media/soundoutput.h"
#include "media/synthfactory.h"

namespace media {

// Carries the engine's news to the user-interface thread through the event loop.
class MediaSystem::Listener final : public EngineListener {
public:
    explicit Listener(MediaSystem &system) : m_system(system) {}

    // Before the devices' first request: the engine only speaks of a device
    // after the device has spoken to it.
    void setDevices(EngineDevice &sequencer, EngineDevice &recorder)
    {
        // The DeviceId values serve as indices, so they must stay within the array's two entries.
        m_devices[std::size_t(DeviceId::Sequencer)] = &sequencer;
        m_devices[std::size_t(DeviceId::Recorder)] = &recorder;
    }

    void engineEvent(DeviceId device, EngineEvent event, std::uint32_t generation) override
    {
        EngineDevice *target = m_devices[std::size_t(device)];
        // The target is also the call's context: Qt drops the queued call if the device is
        // destroyed before it runs.
        QMetaObject::invokeMethod(
            target, [target, event, generation] { target->engineEvent(event, generation); }, Qt::QueuedConnection);
    }

    void release(std::shared_ptr<void> object) override
    {
        // The empty lambda only holds the reference, which goes when the queued call is disposed
        // of. If it is the last one, the object is destroyed in the thread of m_system rather than
        // in the caller's.
        QMetaObject::invokeMethod(&m_system, [object = std::move(object)] {}, Qt::QueuedConnection);
    }

private:
    MediaSystem &m_system;
    EngineDevice *m_devices[2] = {};
};

MediaSystem::MediaSystem(QObject *parent) : MediaSystem(inputModeFromEnvironment(), parent) {}

MediaSystem::MediaSystem(InputMode input, QObject *parent)
    : MediaSystem(std::make_unique<SteadyClock>(), nullptr, findSoundFont(), input, parent)
{
}

// The clock stays the caller's and must outlive this object, which keeps only its address.
MediaSystem::MediaSystem(const Clock &clock, SoundFontSearch soundFont, InputMode input, QObject *parent)
    : MediaSystem(nullptr, &clock, std::move(soundFont), input, parent)
{
}

// One of ownClock and clock is null, and m_clock points at the other. Members are initialised in
// the order of their declaration, so m_ownClock must be declared before m_clock, which reads it.
MediaSystem::MediaSystem(std::unique_ptr<Clock> ownClock, const Clock *clock, SoundFontSearch soundFont,
                         InputMode input, QObject *parent)
    : QObject(parent),
      m_input(input),
      m_ownClock(std::move(ownClock)),
      m_clock(m_ownClock ? m_ownClock.get() : clock),
      m_gains(std::make_unique<OutputGains>())
{
    // Being queued, a state reported during construction still reaches receivers connected before
    // the event loop next runs.
    m_factory = std::make_unique<SynthFactory>(std::move(soundFont), AudioEngine::sampleRate,
                                               [this](SoundFontState state) {
                                                   QMetaObject::invokeMethod(
                                                       this, [this, state] { emit soundFontStateChanged(state); },
                                                       Qt::QueuedConnection);
                                               });
    m_listener = std::make_unique<Listener>(*this);
    m_engine = std::make_unique<AudioEngine>(*m_clock, *m_gains, *m_factory, *m_listener,
                                             std::make_unique<SoundOutput>(AudioEngine::sampleRate));
    m_sequencer = std::make_unique<Sequencer>(*m_engine, *m_factory);
    m_recorder = std::make_unique<Recorder>(*m_engine, m_input);
    // The engine needs the listener, the devices need the engine and the listener needs the
    // devices; filling it last closes the circle.
    m_listener->setDevices(*m_sequencer, *m_recorder);
}

MediaSystem::~MediaSystem()
{
    // Runs while the members still exist, since they are destroyed only after this body.
    shutdown();
}

void MediaSystem::shutdown()
{
    // The engine was given the factory, so it is stopped first, while the factory still runs.
    m_engine->stop();
    m_factory->stop();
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
    // The same object as outputGains() returns and the engine was given, here open to changes.
    return *m_gains;
}

const OutputGains &MediaSystem::outputGains() const
{
    return *m_gains;
}

void MediaSystem::setSaveFiles(SaveFileFactory files)
{
    m_recorder->setSaveFiles(std::move(files));
}

SoundFontState MediaSystem::soundFontState() const
{
    return m_factory->state();
}

const SoundFontSearch &MediaSystem::soundFontSearch() const
{
    return m_factory->search();
}

SoundFontState MediaSystem::waitForSoundFont()
{
    return m_factory->waitUntilSettled();
}

} // namespace media
