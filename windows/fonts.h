#pragma once

#include <QFont>

// The three faces the windows ask for, mapped to faces a Linux desktop has.
// Sizes are in points, as the windows give them.
namespace fonts {

// "MS Serif": a narrow serif face.
QFont msSerif(qreal pointSize, bool bold);
// "Times New Roman": Liberation Serif has its metrics.
QFont timesNewRoman(qreal pointSize, bool bold);
// "MS Sans Serif": a plain sans face.
QFont msSansSerif(qreal pointSize, bool bold);

} // namespace fonts
