#include "conversion/anomalylog.h"

#include <QFile>

namespace conversion {

bool appendAnomaly(const QString &logPath, const QString &source)
{
    const QByteArray line = QFile::encodeName(source) + " illisible, vide ou trop long\r\n";
    QFile log(logPath);
    bool written = log.open(QIODevice::Append);
    written = written && log.write(line) == line.size();
    written = written && log.flush();
    log.close();
    return written;
}

} // namespace conversion
