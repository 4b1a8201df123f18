#include "conversion/anomalylog.h"

#include <QFile>

namespace conversion {

bool appendAnomaly(const QString &logPath, const QString &source)
{
    const QByteArray line = QFile::encodeName(source) + " illisible, vide ou trop long\r\n";
    QFile log(logPath);
    // Unbuffered, so that a short write shows here and its piece of a line is
    // taken back: the log keeps whole lines only.
    bool written = log.open(QIODevice::Append | QIODevice::Unbuffered);
    const qint64 before = log.size();
    written = written && log.write(line) == line.size();
    if (!written && log.isOpen())
        log.resize(before);
    log.close();
    return written;
}

} // namespace conversion
