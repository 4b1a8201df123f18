/*
 * Rules for names, lengths and label texts that touch no file or widget; calctemps alone writes to
 * shared state. A length passes from milliseconds through lengthSeconds to judgeLength, on which
 * lengthAccepted and judgeSource both rely, so the limits stand in one place.
 */
#include "conversion/textrules.h"

#include "conversion/variables.h"

#include <algorithm>
#include <limits>

namespace conversion {

// Mono, 16 bits and 22 KHz give "m1622.wav". If several rates are set, the lowest wins.
QString choixech(bool option1, bool option4, bool option5, bool option6, bool option7, bool option8)
{
    QString name = option1 ? QStringLiteral("m") : QStringLiteral("s");
    name += option4 ? QStringLiteral("16") : QStringLiteral("8");
    if (option5)
        name += QStringLiteral("11.wav");
    else if (option6)
        name += QStringLiteral("22.wav");
    else if (option7)
        name += QStringLiteral("32.wav");
    else if (option8)
        name += QStringLiteral("44.wav");
    else
        name += QStringLiteral("48.wav");
    return name;
}

std::optional<QString> resultName(const QString &sourceFileName, const QString &extension)
{
    // Only the last dot counts: "a.b.mid" becomes "a.b.wav".
    const qsizetype dot = sourceFileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    return sourceFileName.left(dot + 1) + extension;
}

qint64 lengthSeconds(qint64 milliseconds)
{
    // The division drops the remainder, so 999 ms gives 0 seconds and is judged empty.
    return std::max<qint64>(milliseconds, 0) / 1000;
}

LengthVerdict judgeLength(qint64 seconds)
{
    if (seconds <= 0)
        return LengthVerdict::Empty;
    // Whole minutes are compared: 3659 s gives 60 and passes, 3660 s gives 61 and does not.
    if (seconds / 60 > 60)
        return LengthVerdict::TooLong;
    return LengthVerdict::Accepted;
}

bool lengthAccepted(qint64 seconds)
{
    return judgeLength(seconds) == LengthVerdict::Accepted;
}

SourceVerdict judgeSource(qint64 bytes, std::optional<qint64> lengthMs)
{
    // Tested before the length, so a file of no bytes is empty rather than unreadable.
    if (bytes <= 0)
        return SourceVerdict::Empty;
    if (!lengthMs)
        return SourceVerdict::Unreadable;
    switch (judgeLength(lengthSeconds(*lengthMs))) {
    case LengthVerdict::Accepted:
        return SourceVerdict::Accepted;
    case LengthVerdict::Empty:
        return SourceVerdict::Empty;
    case LengthVerdict::TooLong:
        return SourceVerdict::TooLong;
    }
    return SourceVerdict::Unreadable;
}

namespace {

QString twoDigits(qint64 n)
{
    if (n < 10)
        return QStringLiteral("0") + QString::number(n);
    return QString::number(n);
}

} // namespace

void calctemps(Variables &vars, qint64 seconds)
{
    // 125 seconds give 2 and 5, shown as "02" and "05".
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds - 60 * minutes;
    // Clamped before the cast, which would otherwise wrap to a wrong count.
    vars.m = static_cast<qint16>(std::min<qint64>(minutes, std::numeric_limits<qint16>::max()));
    vars.s = static_cast<qint16>(rest);
    vars.stm = twoDigits(minutes);
    vars.sts = twoDigits(rest);
}

namespace {

// Short names are centred: (20 - L) / 2 spaces, halves rounded to the even
// neighbour, plus one.
QString centred(const QString &name)
{
    // Callers pass at most 20 characters, so this is not negative. A 5-letter name leaves 15: 7.5
    // rounds to 8, plus one is 9 spaces. A 7-letter name leaves 13: 6.5 rounds to 6, giving 7.
    const qsizetype twice = 20 - name.size();
    qsizetype k = twice / 2;
    if (twice % 2 == 1 && k % 2 == 1)
        ++k;
    return QString(k + 1, QLatin1Char(' ')) + name;
}

} // namespace

QString nameLabelConversion(const QString &name)
{
    if (name.size() <= 20)
        return centred(name);
    return name.left(20);
}

QString nameLabelListening(const QString &name)
{
    if (name.size() <= 20)
        return centred(name);
    return name.left(1).toUpper() + name.mid(1, 19);
}

QString elapsedTextConversion(const QString &stm, const QString &sts)
{
    return QStringLiteral(" ") + stm + QStringLiteral(" : ") + sts;
}

QString elapsedTextListening(const QString &stm, const QString &sts)
{
    return QStringLiteral("  ") + stm + QStringLiteral(" : ") + sts;
}

QString durationText(const QString &stm, const QString &sts)
{
    return QStringLiteral("Durée = ") + stm + QStringLiteral(" : ") + sts;
}

} // namespace conversion
