// Anom.log shared by several processes, as when GNU parallel runs many
// `midiwav --convert` into one output folder. This program replaces write(2)
// for itself and the libraries it loads, to play another process appending
// and the disk filling up at a chosen moment.
#include "conversion/anomalylog.h"
#include "media/files/filename.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray tail = " illisible, vide ou trop long\r\n";

// The log's writes, once armed with its inode.
struct LogWrites {
    std::atomic<ino_t> log{0};
    int calls = 0;
    // The first write lets another process's line in before it, then goes in
    // part; the writes after it find the disk full.
    bool fillUp = false;
    int otherProcess = -1;
} seam;

ssize_t realWrite(int fd, const void *data, std::size_t size)
{
    return ::syscall(SYS_write, fd, data, size);
}

bool toTheLog(int fd)
{
    struct stat status {};
    return seam.log != 0 && fd != seam.otherProcess && ::fstat(fd, &status) == 0 && status.st_ino == seam.log;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

ino_t inodeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

extern "C" ssize_t write(int fd, const void *data, std::size_t size)
{
    if (!toTheLog(fd))
        return realWrite(fd, data, size);
    if (++seam.calls > 1 && seam.fillUp) {
        errno = ENOSPC;
        return -1;
    }
    if (seam.fillUp) {
        const QByteArray other = "/autre/processus.mid" + tail;
        realWrite(seam.otherProcess, other.constData(), std::size_t(other.size()));
        return realWrite(fd, data, size / 2);
    }
    return realWrite(fd, data, size);
}

namespace {

TEST(AnomalyLog, EachLineIsOneWriteAndAFailedOneNeverCutsTheLogBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("Anom.log"));
    const QByteArray earlier = "/ancien.mid" + tail;
    ASSERT_TRUE(writeFile(log, earlier));
    seam.log = inodeOf(log);
    const QByteArray source = "/sons/chanson_\xe9t\xe9.mid";

    seam.calls = 0;
    EXPECT_TRUE(conversion::appendAnomaly(log, media::pathFromBytes(source)));
    EXPECT_EQ(seam.calls, 1);
    EXPECT_EQ(contents(log), earlier + source + tail);

    // Another process appends while this one writes, and the disk fills up:
    // the other line stays, whole, and so does everything before it.
    seam.otherProcess = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(seam.otherProcess, 0);
    seam.calls = 0;
    seam.fillUp = true;
    const bool written = conversion::appendAnomaly(log, media::pathFromBytes(source));
    seam.fillUp = false;
    seam.log = 0;
    ::close(seam.otherProcess);
    EXPECT_FALSE(written);
    EXPECT_TRUE(contents(log).startsWith(earlier + source + tail + "/autre/processus.mid" + tail))
        << contents(log).toStdString();
}

TEST(AnomalyLog, ManyProcessesAppendingLoseNoLineAndMixNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("Anom.log"));
    const QByteArray earlier = "/ancien.mid" + tail;
    ASSERT_TRUE(writeFile(log, earlier));

    constexpr int processes = 6;
    constexpr int linesEach = 200;
    // Lines of many lengths, some longer than a page, with bytes that are not UTF-8.
    auto lineSource = [](int process, int line) {
        return "/p" + QByteArray::number(process) + "/" + QByteArray::number(line) + "/"
            + QByteArray((line * 37) % 5000, char(0xe0 + process)) + ".mid";
    };
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool all = true;
            for (int i = 0; i < linesEach; ++i)
                all = conversion::appendAnomaly(log, media::pathFromBytes(lineSource(p, i))) && all;
            ::_exit(all ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const QByteArray all = contents(log);
    ASSERT_TRUE(all.startsWith(earlier));
    const QList<QByteArray> lines = all.mid(earlier.size()).split('\n');
    ASSERT_EQ(lines.size(), processes * linesEach + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    std::vector<int> next(processes, 0);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray line = lines[i] + '\n';
        const int p = line.mid(2, 1).toInt();
        ASSERT_TRUE(p >= 0 && p < processes) << line.left(40).toStdString();
        // Each process's lines whole and in its own order.
        ASSERT_EQ(line, lineSource(p, next[std::size_t(p)]) + tail) << line.left(40).toStdString();
        ++next[std::size_t(p)];
    }
    EXPECT_EQ(next, std::vector<int>(processes, linesEach));
}

} // namespace
