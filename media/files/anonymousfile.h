#pragma once

#include <QStringView>

namespace media {

// A file open for reading and writing in `folder` (a path as filename.h
// carries it) that has no name: unnamed from the start where the file system
// allows it, so that no name is left behind even by a crash, else named and
// unlinked at once. The descriptor, or -1 with errno set.
int openAnonymousFile(QStringView folder);

} // namespace media
