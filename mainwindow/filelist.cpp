#include "mainwindow/filelist.h"

#include "mainwindow/pathentries.h"
#include "media/files/filename.h"

#include <QCollator>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>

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
    std::vector<QRegularExpression> filters;
    for (const QString &wildcard : wildcards.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!wildcard.trimmed().isEmpty())
            filters.push_back(QRegularExpression::fromWildcard(wildcard.trimmed(), Qt::CaseInsensitive));
    }
    if (filters.empty())
        return;
    // Read by their bytes: QDir would list a name that is not UTF-8 under a
    // name that does not open. The wildcards ignore case: SONG.MID matches
    // "*.mid"; they are matched against the name as shown, whose marks stand
    // where no wildcard character can.
    QStringList names = media::filesIn(directory);
    names.removeIf([&filters](const QString &name) {
        const QString shown = media::displayedPath(name);
        return std::none_of(filters.begin(), filters.end(),
                            [&shown](const QRegularExpression &filter) { return filter.match(shown).hasMatch(); });
    });
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&order](const QString &a, const QString &b) {
        const int compared = order.compare(media::displayedPath(a), media::displayedPath(b));
        return compared != 0 ? compared < 0 : media::pathBytes(a) < media::pathBytes(b);
    });
    for (const QString &name : names)
        addPathEntry(*this, name);
}
