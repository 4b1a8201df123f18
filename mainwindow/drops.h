#pragma once

#include <QStringList>

class QDropEvent;
class QMimeData;

// The local files and folders a drag carries, each path carried as
// media/files/filename.h says; other URLs are left out.
QStringList droppedPaths(const QMimeData *data);

// Takes a drag (QDragEnterEvent, QDragMoveEvent) or its drop as a copy, or
// else a link: the files stay where they are, whatever the source proposed.
// False, the event ignored, when the source offers neither.
bool acceptAsCopy(QDropEvent *event);
