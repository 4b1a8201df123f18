/*
 * Reads memory use, CPU time and open descriptors from /proc and getrusage. Nothing is kept
 * between calls, so each result is a fresh reading. A failed read gives -1 for memory but an empty
 * list for descriptors.
 */
#include "proc.h"

#include <QDir>
#include <QFile>

namespace testsupport {

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field name from matching a longer one that begins with it. A line "VmRSS:
    // 1234 kB" then yields 1234.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        bool ok = false;
        const long kb = line.mid(prefix.size()).trimmed().split(' ').value(0).toLong(&ok);
        return ok ? kb : -1;
    }
    return -1;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKb()
{
    return statusKb("VmRSS");
}

std::vector<OpenDescriptor> openDescriptors(qint64 pid)
{
    const QDir fds(pid == 0 ? QStringLiteral("/proc/self/fd") : QStringLiteral("/proc/%1/fd").arg(pid));
    std::vector<OpenDescriptor> out;
    // QDir::System keeps the links whose target is no real path, such as sockets. The names sort
    // as text, so 10 comes before 2.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        out.push_back({fd.toInt(), QFile::symLinkTarget(fds.filePath(fd))});
    return out;
}

} // namespace testsupport
