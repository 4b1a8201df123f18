#pragma once

#include <QString>

namespace media {

// Why the results cannot go into `folder`, made first with its parents as
// "mkdir -p" makes them: the system's reason ("Système de fichiers accessible
// en lecture seulement", "Aucun espace disponible sur le périphérique"...);
// empty when they can.
QString outputFolderProblem(const QString &folder);

// Why `path` cannot be read as a source, as an errno value: missing, a
// folder, not readable; 0 when it can be opened. systemReason() words it.
int sourceError(const QString &path);

// Writes `text` to standard output at once; the system's reason when it could
// not, else empty.
QString writeStandardOutput(const QByteArray &text);

} // namespace media
