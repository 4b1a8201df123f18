#pragma once

#include "media/devices/mediadevice.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace fakes {

// A media device that plays nothing: it records every property set and every
// command issued, in order, as "Name=value" strings ("FileName=/x/y.mid",
// "Command=Open", "UpdateInterval=1000"), and keeps just enough state to
// answer like a real one. A command on a closed device fails and changes
// nothing, as does a command the test made fail. Events are raised only when
// the test asks for them.
class FakeDevice : public media::MediaDevice {
    Q_OBJECT
public:
    using media::MediaDevice::MediaDevice;

    // Script: the length in milliseconds of a file once opened (0 when not
    // given); in the samples format it reads as 44.1 samples per millisecond.
    void setLength(const QString &fileName, qint32 milliseconds);
    // Script: "open" fails for this file name (the device is then closed).
    void setUnopenable(const QString &fileName);
    // Script: a save to this file name reports `gaps` gaps in its recording.
    void setGapsWhenSavedAs(const QString &fileName, int gaps) { m_gaps.insert(fileName, gaps); }
    // Script: this command (any case) fails from now on, or works again.
    void setCommandFails(const QString &command, bool fails = true);

    // Raise the device's events, as the device layer would.
    void emitDone(qint16 notifyCode = 1) { emit Done(notifyCode); }
    void emitStatusUpdate() { emit StatusUpdate(); }

    const QStringList &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Also append every call to `journal`, after `prefix` ("MMControl1."),
    // to see the order of calls across several fakes.
    void setJournal(QStringList *journal, const QString &prefix);
    // Only the "Command=..." entries, without the prefix.
    QStringList commands() const;
    // Target of every "save" that worked, in order.
    const QStringList &savedFiles() const { return m_saved; }

    bool isOpen() const { return m_open; }
    QString openFile() const { return m_openFile; }
    bool isPlaying() const { return m_mode == Mode::Playing; }
    bool isRecording() const { return m_mode == Mode::Recording; }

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
    int gapsInLastSave() const override { return m_gapsInLastSave; }

private:
    enum class Mode { Stopped, Playing, Recording };

    bool run(const QString &command);
    void record(const QString &call);

    QStringList m_calls;
    QStringList *m_journal = nullptr;
    QString m_journalPrefix;
    QStringList m_saved;
    QHash<QString, qint32> m_lengths;
    QSet<QString> m_unopenable;
    QSet<QString> m_failing;
    QHash<QString, int> m_gaps;
    int m_gapsInLastSave = 0;

    QString m_fileName;
    bool m_notify = false;
    bool m_wait = true;
    bool m_shareable = true;
    qint32 m_timeFormat = TimeFormatMilliseconds;
    qint16 m_updateInterval = 0;
    bool m_lastSucceeded = true;

    bool m_open = false;
    QString m_openFile;
    Mode m_mode = Mode::Stopped;
};

} // namespace fakes
