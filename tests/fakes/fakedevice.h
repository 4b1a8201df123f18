#pragma once

#include "media/devices/mediadevice.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace fakes {

// A media device that plays nothing but takes and refuses commands by the
// rules of the real one, FakeSequencer's by the sequencer's and FakeRecorder's
// by the recorder's: a refused command changes nothing and reports failure.
// It records every property set and every command issued, in order, as
// "Name=value" strings ("FileName=/x/y.mid", "Command=Open",
// "UpdateInterval=1000").
//
// Time does not pass on its own: a playback ends when the test calls
// finishPlayback() and a tick comes when it calls tick(), each raising the
// events the real device would. emitDone() and emitStatusUpdate() raise them
// whatever the device's state, as a device layer that does more than the real
// one may.
class FakeDevice : public media::MediaDevice {
    Q_OBJECT
public:
    // Script: the length in milliseconds of a file once opened (0 when not
    // given); in the samples format it reads as 44.1 samples per millisecond.
    void setLength(const QString &fileName, qint32 milliseconds);
    // Script: "open" fails for this file name, as for a file that cannot be read.
    void setUnopenable(const QString &fileName);
    // Script: this command (by any of its names) fails from now on, or works
    // again, whatever the state; as a device with no input or no room does.
    void setCommandFails(const QString &command, bool fails = true);

    // The playback started by "play" reaches its end: the device stops and
    // raises Done if Notify was set at the play. False when nothing played.
    bool finishPlayback();
    // One UpdateInterval has passed: StatusUpdate, if the device is open and
    // its UpdateInterval is not 0.
    void tick();
    // Raise the device's events, whatever its state.
    void emitDone(qint16 notifyCode = 1) { emit Done(notifyCode); }
    void emitStatusUpdate() { emit StatusUpdate(); }

    const QStringList &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Also append every call to `journal`, after `prefix` ("MMControl1."),
    // to see the order of calls across several fakes.
    void setJournal(QStringList *journal, const QString &prefix);
    // Only the "Command=..." entries, without the prefix, as issued.
    QStringList commands() const;

    bool isOpen() const { return m_open; }
    QString openFile() const { return m_openFile; }
    bool isPlaying() const { return m_playing; }

    // The properties as a command found them.
    struct Settings {
        QString fileName;
        bool notify = false;
        bool wait = false;
        bool shareable = false;
        qint32 timeFormat = 0;
        qint16 updateInterval = 0;
    };
    // As they stood when the device last took `command`; none when it never took one.
    std::optional<Settings> settingsWhenTaken(media::DeviceCommand command) const;
    // Run after each command the device takes, once it is carried out, so
    // that a test sees the other fakes and the controls at that moment.
    std::function<void(media::DeviceCommand)> onTaken;

    QString fileName() const override { return m_fileName; }
    void setFileName(const QString &fileName) override;
    bool notify() const override { return m_notify; }
    void setNotify(bool notify) override;
    bool wait() const override { return m_wait; }
    void setWait(bool wait) override;
    bool shareable() const override { return m_shareable; }
    void setShareable(bool shareable) override;
    qint32 timeFormat() const override { return m_timeFormat; }
    void setTimeFormat(qint32 format) override;
    qint16 updateInterval() const override { return m_updateInterval; }
    void setUpdateInterval(qint16 milliseconds) override;
    qint32 length() const override;
    void setCommand(const QString &command) override;
    bool lastCommandSucceeded() const override { return m_lastSucceeded; }

protected:
    using media::MediaDevice::MediaDevice;

    // Carries out a command the script lets through; false, having changed
    // nothing, when the real device would refuse it.
    virtual bool run(media::DeviceCommand command) = 0;

    bool openable() const { return !m_unopenable.contains(m_fileName); }
    void openOn(const QString &fileName);
    void play();
    void close();

    bool m_open = false;
    bool m_playing = false;

private:
    void record(const QString &call);

    QStringList m_calls;
    QStringList *m_journal = nullptr;
    QString m_journalPrefix;
    QHash<QString, qint32> m_lengths;
    QSet<QString> m_unopenable;
    QSet<media::DeviceCommand> m_failing;
    QHash<media::DeviceCommand, Settings> m_settingsWhenTaken;

    // Each property starts the other way from what the conversion sets, so
    // that a setting left out shows.
    QString m_fileName;
    bool m_notify = true;
    bool m_wait = true;
    bool m_shareable = true;
    qint32 m_timeFormat = -1; // none chosen: lengths read in milliseconds, as the real devices do
    qint16 m_updateInterval = 0;
    bool m_lastSucceeded = true;

    QString m_openFile;
    bool m_notifyAtPlay = false;
};

// The sequencer's rules: "open" moves an open device to the new file, and a
// file that fails to open leaves it closed; "play" and "stop" need an open
// device; "record" and "save" always fail.
class FakeSequencer final : public FakeDevice {
    Q_OBJECT
public:
    explicit FakeSequencer(QObject *parent = nullptr)
        : FakeDevice(parent)
    {
    }

protected:
    bool run(media::DeviceCommand command) override;
};

// The recorder's rules: "open" fails on an open device; "record" fails while
// playing and "play" while recording; "save" needs a recording since the
// open, and writes a small text file in its place (recordingText()) to
// FileName; "close" drops an unsaved recording.
class FakeRecorder final : public FakeDevice {
    Q_OBJECT
public:
    explicit FakeRecorder(QObject *parent = nullptr)
        : FakeDevice(parent)
    {
    }

    // What a save writes for the `number`th recording of the device's life (from
    // 1), recorded in the format of `templateFile`.
    static QByteArray recordingText(int number, const QString &templateFile);

    // Script: a save to this file name reports `gaps` gaps in its recording.
    void setGapsWhenSavedAs(const QString &fileName, int gaps) { m_gaps.insert(fileName, gaps); }
    // Script: a save to this file name reports a silent recording, or no longer.
    void setSilentWhenSavedAs(const QString &fileName, bool silent)
    {
        if (silent)
            m_silent.insert(fileName);
        else
            m_silent.remove(fileName);
    }

    bool isRecording() const { return m_recording; }
    // Target of every "save" that worked, in order.
    const QStringList &savedFiles() const { return m_saved; }
    int gapsInLastSave() const override { return m_gapsInLastSave; }
    bool lastSaveSilent() const override { return m_lastSaveSilent; }

protected:
    bool run(media::DeviceCommand command) override;

private:
    bool record();
    bool save();

    bool m_recording = false;
    int m_recordingNumber = 0; // 0: nothing recorded since the open
    int m_recordingsBegun = 0;
    QStringList m_saved;
    QHash<QString, int> m_gaps;
    int m_gapsInLastSave = 0;
    QSet<QString> m_silent;
    bool m_lastSaveSilent = false;
};

} // namespace fakes
