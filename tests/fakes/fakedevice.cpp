/*
 * Imitates the state changes of a media device without sound or passing time. A command string
 * goes through setCommand(), which logs it, looks up its name, checks the scripted failures and
 * only then asks the subclass's run() whether the present state allows it. Both versions of run()
 * use openOn(), play() and close() to move the shared open and playing flags. Properties are
 * merely stored and logged until a command reads them, so FileName must be set before "open" or
 * "save".
 */
#include "tests/fakes/fakedevice.h"

#include <QFile>

namespace fakes {

using media::DeviceCommand;

void FakeDevice::setLength(const QString &fileName, qint32 milliseconds)
{
    m_lengths.insert(fileName, milliseconds);
}

void FakeDevice::setUnopenable(const QString &fileName)
{
    m_unopenable.insert(fileName);
}

void FakeDevice::setCommandFails(const QString &command, bool fails)
{
    const std::optional<DeviceCommand> known = media::commandNamed(command);
    if (!known)
        return;
    if (fails)
        m_failing.insert(*known);
    else
        m_failing.remove(*known);
}

bool FakeDevice::finishPlayback()
{
    if (!m_playing)
        return false;
    // Cleared before Done is raised, so that a slot can issue "play" again without its new
    // playback being wiped here.
    m_playing = false;
    if (m_notifyAtPlay)
        emit Done(1);
    return true;
}

void FakeDevice::tick()
{
    if (m_open && m_updateInterval > 0)
        emit StatusUpdate();
}

std::optional<FakeDevice::Settings> FakeDevice::settingsWhenTaken(DeviceCommand command) const
{
    const auto found = m_settingsWhenTaken.constFind(command);
    if (found == m_settingsWhenTaken.constEnd())
        return std::nullopt;
    return *found;
}

void FakeDevice::setJournal(QStringList *journal, const QString &prefix)
{
    m_journal = journal;
    m_journalPrefix = prefix;
}

void FakeDevice::record(const QString &call)
{
    m_calls.append(call);
    if (m_journal)
        m_journal->append(m_journalPrefix + call);
}

QStringList FakeDevice::commands() const
{
    static const QString prefix = QStringLiteral("Command=");
    QStringList result;
    for (const QString &call : m_calls) {
        if (call.startsWith(prefix))
            result.append(call.mid(prefix.size()));
    }
    return result;
}

void FakeDevice::setFileName(const QString &fileName)
{
    record(QStringLiteral("FileName=") + fileName);
    m_fileName = fileName;
}

void FakeDevice::setNotify(bool notify)
{
    record(QStringLiteral("Notify=") + (notify ? "true" : "false"));
    m_notify = notify;
}

void FakeDevice::setWait(bool wait)
{
    record(QStringLiteral("Wait=") + (wait ? "true" : "false"));
    m_wait = wait;
}

void FakeDevice::setShareable(bool shareable)
{
    record(QStringLiteral("Shareable=") + (shareable ? "true" : "false"));
    m_shareable = shareable;
}

void FakeDevice::setTimeFormat(qint32 format)
{
    record(QStringLiteral("TimeFormat=") + QString::number(format));
    m_timeFormat = format;
}

void FakeDevice::setUpdateInterval(qint16 milliseconds)
{
    record(QStringLiteral("UpdateInterval=") + QString::number(milliseconds));
    m_updateInterval = milliseconds;
}

qint32 FakeDevice::length() const
{
    if (!m_open)
        return 0;
    // Looked up by the file that was opened, so a FileName set since then does not change the
    // length.
    const qint32 milliseconds = m_lengths.value(m_openFile, 0);
    // In samples, 1000 ms gives 441000 / 10 = 44100. The product is taken in 64 bits because it
    // would overflow 32 bits from about 81 minutes on; the division drops any fraction, so 5 ms
    // gives 220.
    if (m_timeFormat == TimeFormatSamples)
        return static_cast<qint32>(static_cast<qint64>(milliseconds) * 441 / 10);
    return milliseconds;
}

void FakeDevice::setCommand(const QString &command)
{
    record(QStringLiteral("Command=") + command);
    const std::optional<DeviceCommand> known = media::commandNamed(command);
    // Copied before run(), so the snapshot holds what the command found.
    const Settings settings{m_fileName, m_notify, m_wait, m_shareable, m_timeFormat, m_updateInterval};
    // Evaluated left to right: an unknown name or a scripted failure never reaches run() and
    // leaves the device's state as it was.
    m_lastSucceeded = known && !m_failing.contains(*known) && run(*known);
    if (!m_lastSucceeded)
        return;
    m_settingsWhenTaken.insert(*known, settings);
    // Called last, when the success flag and the snapshot are already in place for the callback to
    // read.
    if (onTaken)
        onTaken(*known);
}

void FakeDevice::openOn(const QString &fileName)
{
    m_open = true;
    m_openFile = fileName;
    m_playing = false;
}

void FakeDevice::play()
{
    m_playing = true;
    // Kept apart from the property, so a later setNotify() does not alter whether this playback
    // raises Done.
    m_notifyAtPlay = m_notify;
}

void FakeDevice::close()
{
    m_open = false;
    m_openFile.clear();
    m_playing = false;
}

bool FakeSequencer::run(DeviceCommand command)
{
    switch (command) {
    case DeviceCommand::Open:
        // The file open before is let go first, even if the new one fails.
        close();
        if (!openable())
            return false;
        openOn(fileName());
        return true;
    case DeviceCommand::Close:
        if (!m_open)
            return false;
        close();
        return true;
    case DeviceCommand::Play:
        if (!m_open)
            return false;
        play();
        return true;
    case DeviceCommand::Stop:
        if (!m_open)
            return false;
        // Stopping raises no Done, and a finishPlayback() after it returns false.
        m_playing = false;
        return true;
    case DeviceCommand::Record:
    case DeviceCommand::Save:
        return false;
    }
    return false;
}

QByteArray FakeRecorder::recordingText(int number, const QString &templateFile)
{
    return QStringLiteral("recording %1 in the format of %2\n").arg(number).arg(templateFile).toUtf8();
}

bool FakeRecorder::run(DeviceCommand command)
{
    switch (command) {
    case DeviceCommand::Open:
        if (m_open || !openable())
            return false;
        openOn(fileName());
        m_recording = false;
        m_recordingNumber = 0;
        return true;
    case DeviceCommand::Close:
        if (!m_open)
            return false;
        close();
        m_recording = false;
        m_recordingNumber = 0;
        return true;
    case DeviceCommand::Record:
        return record();
    case DeviceCommand::Play:
        if (!m_open || m_recording)
            return false;
        play();
        return true;
    case DeviceCommand::Save:
        return save();
    case DeviceCommand::Stop:
        if (!m_open)
            return false;
        m_playing = false;
        // The recording number is kept, so the recording can still be saved after a stop, or
        // continued by another "record".
        m_recording = false;
        return true;
    }
    return false;
}

bool FakeRecorder::record()
{
    // The count of recordings is not reset by open or close: the first is number 1, and one begun
    // after reopening is number 2.
    if (!m_open || m_playing)
        return false;
    // A later "record" goes on with the same recording.
    if (m_recordingNumber == 0)
        m_recordingNumber = ++m_recordingsBegun;
    m_recording = true;
    return true;
}

bool FakeRecorder::save()
{
    if (!m_open || m_recordingNumber == 0)
        return false;
    // Reset only once the save is allowed, so a refused one keeps the results of the save before.
    m_gapsInLastSave = 0;
    m_lastSaveSilent = false;
    // The old file removed rather than emptied, which the file system would
    // flush to the disk at each close: batches save tens of thousands of times.
    // Unlike the real save, a failed one may have lost the file before.
    QFile::remove(fileName());
    // NewOnly fails if the file still exists, so a removal that failed makes the save fail too.
    QFile file(fileName());
    const QByteArray text = recordingText(m_recordingNumber, openFile());
    if (!file.open(QIODevice::NewOnly) || file.write(text) != text.size() || !file.flush())
        return false;
    m_saved.append(fileName());
    m_gapsInLastSave = m_gaps.value(fileName(), 0);
    m_lastSaveSilent = m_silent.contains(fileName());
    return true;
}

} // namespace fakes
