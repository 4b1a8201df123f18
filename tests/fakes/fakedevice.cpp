#include "tests/fakes/fakedevice.h"

namespace fakes {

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
    if (fails)
        m_failing.insert(command.toLower());
    else
        m_failing.remove(command.toLower());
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
    m_lastSucceeded = !m_failing.contains(command.toLower()) && run(command.toLower());
}

bool FakeDevice::run(const QString &command)
{
    if (command == QLatin1String("open")) {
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
    if (command == QLatin1String("close")) {
        m_open = false;
        m_openFile.clear();
        m_mode = Mode::Stopped;
    } else if (command == QLatin1String("play")) {
        m_mode = Mode::Playing;
    } else if (command == QLatin1String("record")) {
        m_mode = Mode::Recording;
    } else if (command == QLatin1String("save")) {
        m_saved.append(m_fileName);
        m_gapsInLastSave = m_gaps.value(m_fileName, 0);
    } else if (command == QLatin1String("stop")) {
        m_mode = Mode::Stopped;
    } else {
        return false;
    }
    return true;
}

} // namespace fakes
