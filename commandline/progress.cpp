/*
 * Turns the figures of a running conversion into short French text. progressLine puts counts,
 * audio, speed and time left in one line, using durationText for the last; fittedLine can shorten
 * such a line to a width. The functions share no state.
 */
#include "commandline/progress.h"

#include <QLocale>

#include <algorithm>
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
    // Drops whole parts from the end, so the first parts of a line last longest. A decimal comma
    // has no space after it and is never a cut. The truncate below handles a single part that is
    // still too long.
    for (qsizetype cut; fitted.size() > width && (cut = fitted.lastIndexOf(QStringLiteral(", "))) > 0;)
        fitted.truncate(cut);
    fitted.truncate(width);
    return fitted;
}

QString durationText(double seconds)
{
    // Saturated: a speed measured over a first instant may promise ages.
    constexpr double longest = 100'000.0 * 3600;
    const long long whole = std::llround(std::ceil(std::clamp(seconds, 0.0, longest)));
    if (whole < 60)
        return QStringLiteral("%1 s").arg(whole);
    if (whole < 3600)
        return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    // Rounds up to the minute: 3601 s gives 61 minutes, "1 h 01 min".
    const long long minutes = (whole + 59) / 60;
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString progressLine(const Progress &p)
{
    constexpr double hour = 3600;
    // Done rounds down and total up, so 99.9 of 100 s shows 99/100, not a finished count.
    const QString audio = p.audioTotal < hour
        ? QStringLiteral("%1/%2 s d'audio")
              .arg(std::llround(std::floor(p.audioDone)))
              .arg(std::llround(std::ceil(p.audioTotal)))
        : QStringLiteral("%1/%2 h d'audio")
              .arg(QLocale(QLocale::French).toString(std::floor(p.audioDone / hour * 10) / 10, 'f', 1))
              .arg(QLocale(QLocale::French).toString(std::ceil(p.audioTotal / hour * 10) / 10, 'f', 1));
    const QString unread = p.filesUnread > 0 ? QStringLiteral(" dont %1 pas encore lus").arg(p.filesUnread) : QString();
    QString line = QStringLiteral("%1/%2 fichiers%3, %4 refusé(s), %5 en échec, %6")
                       .arg(p.filesDone)
                       .arg(p.filesTotal)
                       .arg(unread)
                       .arg(p.refused)
                       .arg(p.failed)
                       .arg(audio);
    if (p.elapsed > 0 && p.audioDone > 0) {
        const double speed = p.audioDone / p.elapsed;
        const int read = p.filesTotal - p.filesUnread;
        // Unread files are assumed as long as the average read one: 100 s over 5 of 10 files gives
        // 200 s.
        const double expected = read > 0 ? p.audioTotal * p.filesTotal / read : p.audioTotal;
        const double left = std::max(0.0, expected - p.audioDone) / speed;
        line += QStringLiteral(", %1x temps réel, reste %2").arg(std::llround(speed)).arg(durationText(left));
    }
    return line;
}

} // namespace commandline
