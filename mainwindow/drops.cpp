#include "mainwindow/drops.h"

#include "media/files/filename.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QStringList droppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        const QString path = media::localPathOf(url);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

bool acceptAsCopy(QDropEvent *event)
{
    // A source told "move" would delete what it dragged here: the drop is
    // only taken as a copy or a link.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}
