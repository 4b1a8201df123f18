#pragma once

#include <QString>

namespace conversion {

// Appends the line of a refused source to the anomaly log: its full path, in
// the file system's own bytes, then " illisible, vide ou trop long" and CR LF.
// The log is opened and closed for each line. False when the line could not
// be written whole.
bool appendAnomaly(const QString &logPath, const QString &source);

} // namespace conversion
