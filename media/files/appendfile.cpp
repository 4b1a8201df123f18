#include "media/files/appendfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

// Room for `size` more bytes at the end of the file, taken before writing. A
// file system that cannot reserve room is written to all the same.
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

bool appendWhole(int fd, QByteArrayView bytes)
{
    if (!roomFor(fd, bytes.size()))
        return false;
    ssize_t n = 0;
    do
        n = ::write(fd, bytes.data(), std::size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    // Short of room or of the size allowed: the file system's reasons for a
    // short write.
    if (n >= 0 && n < bytes.size())
        errno = ENOSPC;
    return n == bytes.size();
}

} // namespace media
