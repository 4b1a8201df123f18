#include "commandline/progress.h"

#include <QLocale>

#include <cmath>

namespace commandline {

QString secondsText(double seconds)
{
    return QLocale(QLocale::French).toString(seconds, 'f', 1);
}

QString fittedLine(const QString &line, int columns)
{
    const qsizetype width = std::max(columns, 0);
    QString fitted = line;
    for (qsizetype cut; fitted.size() > width && (cut = fitted.lastIndexOf(QStringLiteral(", "))) > 0;)
        fitted.truncate(cut);
    fitted.truncate(width);
    return fitted;
}

QString progressLine(const Progress &p)
{
    QString line = QStringLiteral("%1/%2 fichiers, %3/%4 s d'audio")
                       .arg(p.filesDone)
                       .arg(p.filesTotal)
                       .arg(std::llround(std::floor(p.audioDone)))
                       .arg(std::llround(std::ceil(p.audioTotal)));
    if (p.elapsed > 0 && p.audioDone > 0) {
        const double speed = p.audioDone / p.elapsed;
        const double left = std::max(0.0, p.audioTotal - p.audioDone) / speed;
        line +=
            QStringLiteral(", %1x temps réel, reste %2 s").arg(std::llround(speed)).arg(std::llround(std::ceil(left)));
    }
    return line;
}

} // namespace commandline
