/*
 * Runs named commands through the derived device and filters the engine's events before they
 * become signals. Ticks and plays carry generation numbers, raised when the interval is set or a
 * play starts or ends, and an event with an older number is dropped. A current Finished updates
 * the device before Done is emitted.
 */
#include "media/system/enginedevice.h"

#include "media/wav/wavformat.h"

#include <algorithm>
#include <limits>

namespace media {

namespace {

// MCI's "successful" notification code.
constexpr qint16 notifySuccessful = 1;

} // namespace

EngineDevice::EngineDevice(AudioEngine &engine, DeviceId id, QObject *parent)
    : MediaDevice(parent)
    , m_engine(engine)
    , m_id(id)
{
}

void EngineDevice::setUpdateInterval(qint16 milliseconds)
{
    m_updateInterval = std::max<qint16>(0, milliseconds);
    ++m_tickGeneration;
    // Rounded to the nearest frame: at 44100 frames a second, 15 ms is 661.5 frames and would give
    // 662. Only an interval of 0 gives 0.
    const std::int64_t frames = (std::int64_t(m_updateInterval) * AudioEngine::sampleRate + 500) / 1000;
    m_engine.setTicks(m_id, std::max<std::int64_t>(frames, m_updateInterval > 0 ? 1 : 0), m_tickGeneration);
}

void EngineDevice::setCommand(const QString &command)
{
    const std::optional<Command> known = commandNamed(command);
    m_lastSucceeded = known && run(*known);
}

std::uint32_t EngineDevice::nextPlay()
{
    m_notifyPlay = m_notify;
    return ++m_playGeneration;
}

void EngineDevice::engineEvent(EngineEvent event, std::uint32_t generation)
{
    switch (event) {
    case EngineEvent::Tick:
        if (generation == m_tickGeneration && m_updateInterval > 0 && isOpen())
            emit StatusUpdate();
        break;
    case EngineEvent::Finished:
        if (generation != m_playGeneration)
            return;
        // Retired first, so that a second Finished of the same generation is ignored.
        forgetPlay();
        playbackFinished();
        if (m_notifyPlay)
            emit Done(notifySuccessful);
        break;
    }
}

qint32 EngineDevice::lengthIn(std::int64_t frames, int rate) const
{
    const std::int64_t value = m_timeFormat == TimeFormatSamples ? frames : framesToMs(frames, rate);
    return static_cast<qint32>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<qint32>::max()));
}

} // namespace media
