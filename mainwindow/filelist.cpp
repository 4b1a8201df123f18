#include "mainwindow/filelist.h"

#include "conversion/filepatterns.h"
#include "mainwindow/pathentries.h"
#include "media/files/filename.h"

#include <QCollator>
#include <QDir>

#include <algorithm>
#include <utility>
#include <vector>

FileList::FileList(QWidget *parent)
    : ClickList(parent)
    , directory(QDir::currentPath())
    , wildcards(QStringLiteral("*.mid"))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    fill();
    connect(this, &ClickList::entryClicked, this, &FileList::fileClicked);
}

QString FileList::pattern() const
{
    return wildcards;
}

void FileList::setPattern(const QString &pattern)
{
    wildcards = pattern;
    fill();
}

QString FileList::path() const
{
    return directory;
}

void FileList::setPath(const QString &newDirectory)
{
    directory = QDir::cleanPath(QDir(directory).absoluteFilePath(newDirectory));
    fill();
}

QString FileList::fileName(int index) const
{
    return entryPath(item(index));
}

QStringList FileList::fileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names.append(entryPath(item(i)));
    return names;
}

void FileList::fill()
{
    clear();
    const conversion::FilePatterns filters(wildcards);
    if (filters.empty())
        return;
    // Read by their bytes: QDir would list a name that is not UTF-8 under a
    // name that does not open.
    // Each name with what is shown of it, worked out once: a folder may hold
    // many thousands.
    std::vector<std::pair<QString, QString>> entries;
    for (const QString &name : media::filesIn(directory)) {
        QString shown = media::displayedPath(name);
        if (filters.matches(shown))
            entries.emplace_back(std::move(shown), name);
    }
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&order](const auto &a, const auto &b) {
        const int compared = order.compare(a.first, b.first);
        return compared != 0 ? compared < 0 : media::pathBytes(a.second) < media::pathBytes(b.second);
    });
    for (const auto &entry : entries)
        addPathEntry(*this, entry.second);
}
