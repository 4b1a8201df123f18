#include "media/files/wholefile.h"

#include "media/files/filename.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

WholeFile failed(WholeFile::Failure failure, int error = 0)
{
    WholeFile file;
    file.failure = failure;
    file.error = error;
    return file;
}

} // namespace

WholeFile readWholeFile(const QString &path, std::size_t limit)
{
    // Not blocking: a FIFO without a writer must not hold the reader.
    const int fd = ::open(pathBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed(WholeFile::Failure::System, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failed(WholeFile::Failure::System, errno);
    if (S_ISDIR(info.st_mode))
        return failed(WholeFile::Failure::System, EISDIR);
    if (!S_ISREG(info.st_mode))
        return failed(WholeFile::Failure::NotRegular);

    // Sized once from what the file says, then read to its end: one byte
    // beyond the limit tells a file too big without reading all of it.
    constexpr std::size_t chunk = 64 * 1024;
    WholeFile file;
    file.bytes.reserve(std::min<std::size_t>(std::size_t(std::max<off_t>(info.st_size, 0)), limit) + 1);
    for (;;) {
        const std::size_t used = file.bytes.size();
        if (used > limit)
            return failed(WholeFile::Failure::TooBig);
        const std::size_t want = std::min(chunk, limit + 1 - used);
        file.bytes.resize(used + want);
        const ssize_t got = ::read(fd, file.bytes.data() + used, want);
        if (got < 0 && errno == EINTR) {
            file.bytes.resize(used);
            continue;
        }
        if (got < 0)
            return failed(WholeFile::Failure::System, errno);
        file.bytes.resize(used + std::size_t(got));
        if (got == 0)
            return file;
    }
}

} // namespace media
