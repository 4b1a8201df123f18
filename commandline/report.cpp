/*
 * Turns how an input ended into one compact JSON line and adds it to the report. reportLine() lays
 * down the record's keys first, then those of the outcome; ReportFile::append() hands that line to
 * a single whole write on the descriptor open() left in m_fd. While m_fd is negative, before
 * open() or after it failed, append() returns false without building a line.
 */
#include "commandline/report.h"

#include "media/files/appendfile.h"
#include "media/files/filename.h"
#include "media/render/resultjson.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace commandline {

namespace {

QString statusName(Status status)
{
    switch (status) {
    case Status::Converted:
        return QStringLiteral("converted");
    case Status::Skipped:
        return QStringLiteral("skipped");
    case Status::Refused:
        return QStringLiteral("refused");
    case Status::Failed:
        return QStringLiteral("failed");
    case Status::Interrupted:
        return QStringLiteral("interrupted");
    case Status::NotStarted:
        return QStringLiteral("not_started");
    }
    return {};
}

// Rounds to the thousandth but stays in seconds: 1.23456 becomes 1235 / 1000 = 1.235.
double milliseconds(double seconds)
{
    return std::round(seconds * 1000) / 1000;
}

} // namespace

QByteArray reportLine(const ReportEntry &entry, const media::ResultRecord &record, int sampleRate)
{
    QJsonObject json;
    media::putRecord(json, record, media::RecordPlace::Report, sampleRate);
    // Inserted after the record, so these values win over a key of the same name already there.
    json.insert(QStringLiteral("status"), statusName(entry.status));
    json.insert(QStringLiteral("reason"), entry.reason.code);
    json.insert(QStringLiteral("reason_text"), entry.reason.text);
    json.insert(QStringLiteral("wall_seconds"), milliseconds(entry.wallSeconds));
    json.insert(QStringLiteral("cpu_seconds"), milliseconds(entry.cpuSeconds));
    // The compact form has no line breaks and strings escape theirs, so this "\n" is the only one.
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

ReportFile::ReportFile(int sampleRate)
    : m_sampleRate(sampleRate)
{
}

ReportFile::~ReportFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int ReportFile::open(const QString &path)
{
    // O_APPEND places each write at the file's current end, even when another process has
    // lengthened it since.
    m_fd = ::open(media::pathBytes(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    return m_fd < 0 ? errno : 0;
}

bool ReportFile::append(const ReportEntry &entry, const media::ResultRecord &record)
{
    return m_fd >= 0 && media::appendWhole(m_fd, reportLine(entry, record, m_sampleRate));
}

} // namespace commandline
