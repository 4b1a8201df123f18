#pragma once

#include <QString>

namespace media {

// Why the results cannot go into `folder`, made first with its parents as
// "mkdir -p" makes them: the system's reason ("Système de fichiers accessible
// en lecture seulement", "Aucun espace disponible sur le périphérique"...);
// empty when they can.
QString outputFolderProblem(const QString &folder);

// The error value of a file that is not a regular file nor a folder (a FIFO,
// a device, a socket): reading one may wait for ever, or never end.
inline constexpr int notRegularFile = -1;

// Why `path` cannot be read as a source, as an errno value: missing, a
// folder, not readable; 0 when it can be opened. fileReason() words it.
int sourceError(const QString &path);

// The words for why a file cannot be read: the system's reason for an errno
// value, "pas un fichier ordinaire" for notRegularFile.
QString fileReason(int error);

// Writes `text` to standard output at once; the system's reason when it could
// not, else empty.
QString writeStandardOutput(const QByteArray &text);

} // namespace media
