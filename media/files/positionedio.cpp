/*
 * Transfers whole ranges at explicit offsets with pread and pwrite, so the descriptor's own file
 * position is neither used nor moved.
 */
#include "media/files/positionedio.h"

#include <cerrno>
#include <unistd.h>

namespace media {

bool readAt(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, std::size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file: pread sets no errno for it, so after a false errno may
        // be stale.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

qint64 writeAt(int fd, const char *data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, std::size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

} // namespace media
