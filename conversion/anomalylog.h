#pragma once

#include <QString>

namespace conversion {

// Appends the line of a refused source to the anomaly log: its full path, in
// the file system's own bytes (both paths as media/files/filename.h carries
// them), then " illisible, vide ou trop long" and CR LF. The log is opened and
// closed for each line, and the line goes in one write at its end, so that
// several processes can share one log. False when the line was not written
// whole.
bool appendAnomaly(const QString &logPath, const QString &source);

} // namespace conversion
