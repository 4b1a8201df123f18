#include "tests/fakes/fakedevice.h"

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
    const qint32 milliseconds = m_lengths.value(m_openFile, 0);
    if (m_timeFormat == TimeFormatSamples)
        return static_cast<qint32>(static_cast<qint64>(milliseconds) * 441 / 10);
    return milliseconds;
}

void FakeDevice::setCommand(const QString &command)
{
    record(QStringLiteral("Command=") + command);
    const std::optional<DeviceCommand> known = media::commandNamed(command);
    m_lastSucceeded = known && !m_failing.contains(*known) && run(*known);
}

bool FakeDevice::run(DeviceCommand command)
{
    if (command == DeviceCommand::Open) {
        if (m_unopenable.contains(m_fileName)) {
            m_open = false;
            m_openFile.clear();
            m_mode = Mode::Stopped;
            return false;
        }
        m_open = true;
        m_openFile = m_fileName;
        m_mode = Mode::Stopped;
        return true;
    }
    if (!m_open)
        return false;
    switch (command) {
    case DeviceCommand::Open:
        break;
    case DeviceCommand::Close:
        m_open = false;
        m_openFile.clear();
        m_mode = Mode::Stopped;
        break;
    case DeviceCommand::Play:
        m_mode = Mode::Playing;
        break;
    case DeviceCommand::Record:
        m_mode = Mode::Recording;
        break;
    case DeviceCommand::Save:
        m_saved.append(m_fileName);
        m_gapsInLastSave = m_gaps.value(m_fileName, 0);
        break;
    case DeviceCommand::Stop:
        m_mode = Mode::Stopped;
        break;
    }
    return true;
}

} // namespace fakes
