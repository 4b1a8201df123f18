#include "conversion/anomalylog.h"

#include "media/files/appendfile.h"
#include "media/files/filename.h"

#include <fcntl.h>
#include <unistd.h>

namespace conversion {

bool appendAnomaly(const QString &logPath, const QString &source)
{
    const QByteArray line = media::pathBytes(source) + " illisible, vide ou trop long\r\n";
    // Several processes may append to one log at once: each line goes in one
    // write on a descriptor opened for appending, so that lines never mix, and
    // the log is never cut back, which could take another's line with it.
    const int fd = ::open(media::pathBytes(logPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = media::appendWhole(fd, line);
    return ::close(fd) == 0 && written;
}

} // namespace conversion
