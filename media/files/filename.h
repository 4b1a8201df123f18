#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <filesystem>

namespace media {

// A file name on Linux is any string of bytes but "/" and NUL; old collections
// hold Latin-1 names and worse. The program carries a path in a QString that
// keeps those bytes: what is valid UTF-8 is decoded as usual, and each other
// byte b stands as the lone surrogate U+DC00 + b, which no valid UTF-8 can
// give. So pathBytes(pathFromBytes(b)) == b for every b, and a name that is
// valid UTF-8 is the plain QString Qt would make of it.
//
// Such a QString must reach the file system through pathBytes() (or the calls
// below), never through QFile or QFileInfo, which would replace the odd bytes.
QString pathFromBytes(QByteArrayView bytes);
QByteArray pathBytes(QStringView path);
std::filesystem::path fileSystemPath(QStringView path);

// What the user reads for a path: each byte that is not UTF-8 shown as the
// replacement mark U+FFFD.
QString displayedPath(QStringView path);

// The last component of a path: what follows its last "/".
QString fileNameOf(QStringView path);
// The folder of a path: what stands before its last "/" ("/" for a file of
// the root, "." for a bare name).
QString folderOf(QStringView path);
// The path made absolute against the current directory, with "." and ".."
// and doubled "/" taken out as QDir::cleanPath does.
QString absolutePath(QStringView path);
// A regular file, or a link to one.
bool isFile(QStringView path);
// A directory, or a link to one.
bool isDirectory(QStringView path);
// The path of a local file URL ("file:///..."), its bytes as the URL encodes
// them (QUrl::toLocalFile() would replace those that are not UTF-8); empty for
// any other URL, a file of another host included.
QString localPathOf(const QUrl &url);
// The names of the regular files (or links to them) of a directory, hidden
// ones (starting with ".") left out, in no particular order; empty when the
// directory cannot be read.
QStringList filesIn(QStringView directory);

} // namespace media
