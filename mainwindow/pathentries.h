#pragma once

#include <QString>

class QListWidget;
class QListWidgetItem;

// Entries of File1 and List1 that name a file: the text is what the user reads
// (a byte that is not UTF-8 shown as a replacement mark), and the entry keeps
// the path itself, as media/files/filename.h carries it, for the conversion.
void addPathEntry(QListWidget &list, const QString &path);
// The path an entry keeps; an entry added as plain text is its own path.
QString entryPath(const QListWidgetItem *item);
