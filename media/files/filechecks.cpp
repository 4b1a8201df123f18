/*
 * Checks folders, sources and standard output by attempting the operation itself, so that the
 * answer is the system's own. The errno of the step that failed is worded through systemReason(),
 * and an empty string means success. sourceError() gives the bare number instead, for fileReason()
 * to word.
 */
#include "media/files/filechecks.h"

#include "media/files/anonymousfile.h"
#include "media/files/filename.h"
#include "media/files/systemreason.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace media {

QString outputFolderProblem(const QString &folder)
{
    const QByteArray path = pathBytes(folder);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
    if (error)
        return systemReason(error.value());
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return systemReason(errno);
    if (!S_ISDIR(info.st_mode))
        return systemReason(ENOTDIR);

    // A file made and a block written tell a read-only file system, a folder
    // without permission, and a full disk apart, for the superuser too.
    const int fd = openAnonymousFile(folder);
    if (fd < 0)
        return systemReason(errno);
    const std::array<char, 4096> block{};
    const ssize_t written = ::write(fd, block.data(), block.size());
    // Kept before close(), which may change errno.
    const int writeError = errno;
    ::close(fd);
    if (written < 0)
        return systemReason(writeError);
    // A short write sets no errno: 1024 bytes taken out of 4096 count as a full disk.
    if (written < ssize_t(block.size()))
        return systemReason(ENOSPC);
    return {};
}

int sourceError(const QString &path)
{
    const QByteArray name = pathBytes(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

QString fileReason(int error)
{
    return error == notRegularFile ? QStringLiteral("pas un fichier ordinaire") : systemReason(error);
}

QString writeStandardOutput(const QByteArray &text)
{
    if (std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) != std::size_t(text.size())
        || std::fflush(stdout) != 0) {
        // Read first, before another library call can change errno.
        const int error = errno;
        // The stream's error flag would otherwise stay set after this failure.
        std::clearerr(stdout);
        return systemReason(error);
    }
    return {};
}

} // namespace media
