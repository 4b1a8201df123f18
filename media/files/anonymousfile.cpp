/*
 * Opens a nameless file with O_TMPFILE, or else makes one under a random name with mkostemp() and
 * unlinks it while the descriptor stays open.
 */
#include "media/files/anonymousfile.h"

#include "media/files/filename.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace media {

int openAnonymousFile(QStringView folder)
{
    const QByteArray path = pathBytes(folder);
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Kernels that do not know O_TMPFILE answer EISDIR; other failures, such as EACCES, go
    // straight to the caller.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    QByteArray name = path + "/.midiwav-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.constData());
    return named;
}

} // namespace media
