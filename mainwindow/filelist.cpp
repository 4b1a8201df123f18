#include "mainwindow/filelist.h"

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
    directory = QDir::cleanPath(QDir(directory).absoluteFilePath(newDirectory));
    fill();
}

QString FileList::fileName(int index) const
{
    const QListWidgetItem *entry = item(index);
    return entry ? entry->text() : QString();
}

QStringList FileList::fileNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names.append(item(i)->text());
    return names;
}

void FileList::fill()
{
    clear();
    QStringList filters;
    for (const QString &wildcard : wildcards.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!wildcard.trimmed().isEmpty())
            filters.append(wildcard.trimmed());
    }
    if (filters.isEmpty())
        return;
    // Without QDir::CaseSensitive the wildcards ignore case: SONG.MID matches "*.mid".
    addItems(QDir(directory).entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware));
}
