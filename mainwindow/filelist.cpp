/*
 * Lists the matching files of one directory: each change of pattern or directory goes through
 * fill(), which empties the list and builds it anew, so an index holds only until the next change.
 */
#include "mainwindow/filelist.h"

#include "mainwindow/folderfiles.h"
#include "mainwindow/pathentries.h"

#include <QDir>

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
    // A relative path starts from the directory listed so far, not the process's own: from
    // "/home/a", ".." gives "/home/a/..", cleaned to "/home".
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
    for (const QString &name : matchingFiles(directory, conversion::FilePatterns(wildcards)))
        addPathEntry(*this, name);
}
