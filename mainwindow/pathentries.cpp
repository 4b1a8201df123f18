/*
 * Lets a list entry show one text while carrying the exact path behind it.
 */
#include "mainwindow/pathentries.h"

#include "media/files/filename.h"

#include <QListWidget>

namespace {

constexpr int pathRole = Qt::UserRole;

} // namespace

void addPathEntry(QListWidget &list, const QString &path)
{
    auto *item = new QListWidgetItem(media::displayedPath(path));
    item->setData(pathRole, path);
    list.addItem(item);
}

QString entryPath(const QListWidgetItem *item)
{
    if (!item)
        return QString();
    // A role that was never set gives an invalid QVariant, which marks a plain-text entry.
    const QVariant path = item->data(pathRole);
    return path.isValid() ? path.toString() : item->text();
}
