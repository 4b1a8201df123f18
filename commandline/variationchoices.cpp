/*
 * Turns the texts given to the rendering variation options into checked values, and turns a set of
 * random draws back into text. The single-value parsers return an empty optional for a refused
 * text and leave the message to their caller; the list parser also writes a reason. That parser
 * splits its text into items and passes each A..B value to one shared range helper, along with the
 * reader for a single bound. The text writer goes the other way in a fixed order. Nothing is kept
 * between calls.
 */
#include "commandline/variationchoices.h"

#include "commandline/resultchoices.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace commandline {

namespace {

// A number written with a point: a comma separates the items of --random's list.
std::optional<double> pointDecimal(const QString &text)
{
    if (text.contains(u','))
        return std::nullopt;
    return decimal(text);
}

// "A..B", each read by `read`, A no more than B.
template<typename T, typename Read>
std::optional<media::DrawRange<T>> range(const QString &text, Read read)
{
    // "0.5..2" splits into "0.5" and "2". An empty value gives one part and "1..2..3" gives three,
    // so both are refused here. Equal bounds such as "3..3" pass.
    const QStringList ends = text.split(QStringLiteral(".."));
    if (ends.size() != 2)
        return std::nullopt;
    const std::optional<T> lowest = read(ends[0]);
    const std::optional<T> highest = read(ends[1]);
    if (!lowest || !highest || *lowest > *highest)
        return std::nullopt;
    return media::DrawRange<T>{*lowest, *highest};
}

std::optional<double> unitLevel(const QString &text)
{
    const std::optional<double> level = pointDecimal(text);
    if (!level || *level < 0 || *level > 1)
        return std::nullopt;
    return level;
}

QString numberText(double value)
{
    // The shortest digits that read back as the same double, so 0.25 gives "0.25" and 4 gives "4",
    // without trailing zeros.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<int> parseTranspose(const QString &text)
{
    bool ok = false;
    const int semitones = text.toInt(&ok);
    // toInt returns 0 on failure, which is itself a valid transposition, so `ok` must be tested as
    // well as the range. Both limits are accepted.
    if (!ok || semitones < -widestTranspose || semitones > widestTranspose)
        return std::nullopt;
    return semitones;
}

std::optional<double> parseTempo(const QString &text)
{
    const std::optional<double> factor = decimal(text);
    if (!factor || *factor < slowestTempo || *factor > fastestTempo)
        return std::nullopt;
    return factor;
}

std::optional<media::EffectLevel> parseEffect(const QString &text)
{
    // "off" is matched exactly and stays distinct from "0", which gives a Kind::Level of 0.
    if (text == QStringLiteral("off"))
        return media::EffectLevel{media::EffectLevel::Kind::Off, 0};
    const std::optional<double> level = decimal(text);
    if (!level || *level < 0 || *level > 1)
        return std::nullopt;
    return media::EffectLevel{media::EffectLevel::Kind::Level, *level};
}

std::optional<std::uint64_t> parseSeed(const QString &text)
{
    bool ok = false;
    const qulonglong seed = text.toULongLong(&ok, 10);
    // toULongLong tolerates leading spaces and a plus sign; requiring a digit first refuses " 5"
    // and "+5". The empty test must come before front(), which needs a character.
    if (!ok || text.isEmpty() || !text.front().isDigit())
        return std::nullopt;
    return std::uint64_t(seed);
}

std::optional<media::VariationDraw> parseRandom(const QString &text, QString &why)
{
    media::VariationDraw draw;
    QStringList seen;
    // `why` is written only on refusal; after a success it keeps whatever the caller had in it.
    const auto refuse = [&why](const QString &reason) {
        why = reason;
        return std::nullopt;
    };
    // An empty text or a trailing comma yields an empty item, refused below as an unknown draw.
    // "tempo=1,5..2" becomes "tempo=1" and "5..2", and the first is refused for having one bound.
    for (const QString &item : text.split(u',')) {
        const QString name = item.section(u'=', 0, 0);
        const QString value = item.contains(u'=') ? item.section(u'=', 1) : QString();
        if (seen.contains(name))
            return refuse(QStringLiteral("« %1 » est donné deux fois").arg(name));
        seen.append(name);
        if (name == QStringLiteral("transpose")) {
            // The assignment is also the test: a refused range leaves the optional empty.
            if (!(draw.transpose = range<int>(value, parseTranspose)))
                return refuse(QStringLiteral("transpose demande A..B, deux nombres entiers de demi-tons de %1 à %2, "
                                             "A au plus B, pas « %3 »")
                                  .arg(-widestTranspose)
                                  .arg(widestTranspose)
                                  .arg(value));
        } else if (name == QStringLiteral("tempo")) {
            // Same limits as parseTempo, but each bound is read through pointDecimal.
            const auto tempo = [](const QString &t) {
                const std::optional<double> factor = pointDecimal(t);
                return factor && *factor >= slowestTempo && *factor <= fastestTempo ? factor : std::nullopt;
            };
            if (!(draw.tempo = range<double>(value, tempo)))
                return refuse(QStringLiteral("tempo demande A..B, deux facteurs de %1 à %2, A au plus B, pas « %3 »")
                                  .arg(numberText(slowestTempo), numberText(fastestTempo), value));
        } else if (name == QStringLiteral("reverb")) {
            if (!(draw.reverb = range<double>(value, unitLevel)))
                return refuse(
                    QStringLiteral("reverb demande A..B, deux niveaux de 0 à 1, A au plus B, pas « %1 »").arg(value));
        } else if (name == QStringLiteral("program") && value == QStringLiteral("family")) {
            draw.programFamily = true;
        } else if (name == QStringLiteral("soundfont") && !item.contains(u'=')) {
            // The test is on the item, not the value, so that "soundfont=" is refused although its
            // value is empty.
            draw.soundFont = true;
        } else {
            return refuse(QStringLiteral("« %1 » n'est pas un tirage (transpose=A..B, tempo=A..B, program=family, "
                                         "soundfont, reverb=A..B)")
                              .arg(item));
        }
    }
    return draw;
}

QString randomText(const media::VariationDraw &draw)
{
    QStringList items;
    const auto between = [](double lowest, double highest) {
        return numberText(lowest) + QStringLiteral("..") + numberText(highest);
    };
    if (draw.transpose)
        items.append(QStringLiteral("transpose=") + between(draw.transpose->lowest, draw.transpose->highest));
    if (draw.tempo)
        items.append(QStringLiteral("tempo=") + between(draw.tempo->lowest, draw.tempo->highest));
    if (draw.programFamily)
        items.append(QStringLiteral("program=family"));
    if (draw.soundFont)
        items.append(QStringLiteral("soundfont"));
    if (draw.reverb)
        items.append(QStringLiteral("reverb=") + between(draw.reverb->lowest, draw.reverb->highest));
    // Draws given as "tempo=0.5..2,transpose=-2..3" come out as "transpose=-2..3,tempo=0.5..2".
    // With no draw set the result is empty, a text parseRandom refuses.
    return items.join(u',');
}

} // namespace commandline
