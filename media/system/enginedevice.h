#pragma once

#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"

#include <cstdint>

namespace media {

// What the sequencer and the recorder have in common: the stored properties,
// the ticks and the end-of-playback news from the engine. Lives on the
// user-interface thread; its events are emitted there.
class EngineDevice : public MediaDevice {
    Q_OBJECT
public:
    QString fileName() const override { return m_fileName; }
    void setFileName(const QString &fileName) override { m_fileName = fileName; }
    bool notify() const override { return m_notify; }
    void setNotify(bool notify) override { m_notify = notify; }
    // Every command returns at once and the device goes on in the background,
    // whatever Wait holds: the callers set it False.
    bool wait() const override { return m_wait; }
    void setWait(bool wait) override { m_wait = wait; }
    // Stored only: each device is the program's own.
    bool shareable() const override { return m_shareable; }
    void setShareable(bool shareable) override { m_shareable = shareable; }
    qint32 timeFormat() const override { return m_timeFormat; }
    void setTimeFormat(qint32 format) override { m_timeFormat = format; }
    qint16 updateInterval() const override { return m_updateInterval; }
    void setUpdateInterval(qint16 milliseconds) override;

    void setCommand(const QString &command) override;
    bool lastCommandSucceeded() const override { return m_lastSucceeded; }

    // From the engine, on the user-interface thread.
    void engineEvent(EngineEvent event, std::uint32_t generation);

protected:
    EngineDevice(AudioEngine &engine, DeviceId id, QObject *parent);

    using Command = DeviceCommand;
    // Carries out a command; false when it failed, having changed nothing.
    virtual bool run(Command command) = 0;
    // The engine reached the end of the playback of this generation.
    virtual void playbackFinished() = 0;
    // A closed device raises no StatusUpdate, whatever its UpdateInterval.
    virtual bool isOpen() const = 0;

    // A new play: the engine tags its end with the number returned. Any news of
    // an earlier play is stale from now on.
    std::uint32_t nextPlay();
    // The playback ends by a command: its end, if already on its way, is dropped.
    void forgetPlay() { ++m_playGeneration; }

    // A length in frames at `rate`, in the current time format, within 32 bits.
    qint32 lengthIn(std::int64_t frames, int rate) const;

    AudioEngine &m_engine;

private:
    const DeviceId m_id;
    QString m_fileName;
    bool m_notify = false;
    bool m_wait = false;
    bool m_shareable = false;
    qint32 m_timeFormat = TimeFormatMilliseconds;
    qint16 m_updateInterval = 0;
    bool m_lastSucceeded = true;
    std::uint32_t m_tickGeneration = 0;
    std::uint32_t m_playGeneration = 0;
    bool m_notifyPlay = false; // Notify as it stood at the play
};

} // namespace media
