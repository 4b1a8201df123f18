/*
 * Builds the windows' fonts from Linux families. Each public function picks a list of families and
 * a style hint and leaves the rest to one helper, so a change to the common attributes belongs
 * there.
 */
#include "windows/fonts.h"

#include <QStringList>

namespace fonts {

namespace {

QFont makeFont(const QStringList &families, QFont::StyleHint hint, qreal pointSize, bool bold)
{
    QFont font;
    // The families are tried in order: the second serves only where the first is not installed,
    // and the style hint guides the choice when neither is.
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPointSizeF(pointSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

} // namespace

QFont msSerif(qreal pointSize, bool bold)
{
    // Liberation Serif is as narrow as the captions need; DejaVu Serif is wider.
    return makeFont({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")}, QFont::Serif, pointSize,
                    bold);
}

// Gives the same font as msSerif for the same size and weight.
QFont timesNewRoman(qreal pointSize, bool bold)
{
    return makeFont({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")}, QFont::Serif, pointSize,
                    bold);
}

QFont msSansSerif(qreal pointSize, bool bold)
{
    return makeFont({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, QFont::SansSerif, pointSize,
                    bold);
}

} // namespace fonts
