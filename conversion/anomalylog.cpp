#include "conversion/anomalylog.h"

#include "media/files/filename.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace conversion {

namespace {

// Room for `size` more bytes at the end of the log, taken before writing: on a
// full disk the line is then not written at all rather than written in part.
// A file system that cannot reserve room is written to all the same.
bool roomFor(int fd, qint64 size)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    int reserved = 0;
    do
        reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, status.st_size, size);
    while (reserved != 0 && errno == EINTR);
    return reserved == 0 || (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
}

} // namespace

bool appendAnomaly(const QString &logPath, const QString &source)
{
    const QByteArray line = media::pathBytes(source) + " illisible, vide ou trop long\r\n";
    // Several processes may append to one log at once: each line goes in one
    // write on a descriptor opened for appending, so that lines never mix, and
    // the log is never cut back, which could take another's line with it.
    const int fd = ::open(media::pathBytes(logPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool written = roomFor(fd, line.size());
    if (written) {
        ssize_t n = 0;
        do
            n = ::write(fd, line.constData(), std::size_t(line.size()));
        while (n < 0 && errno == EINTR);
        written = n == line.size();
    }
    written = ::close(fd) == 0 && written;
    return written;
}

} // namespace conversion
