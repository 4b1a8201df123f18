#include "mainwindow/filelist.h"

#include "mainwindow/pathentries.h"
#include "media/files/filename.h"

#include <QCollator>
#include <QDir>
#include <QRegularExpression>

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
    // Each name with what is shown of it, worked out once: a folder may hold
    // many thousands.
    std::vector<std::pair<QString, QString>> entries;
    for (const QString &name : media::filesIn(directory)) {
        QString shown = media::displayedPath(name);
        if (std::any_of(filters.begin(), filters.end(),
                        [&shown](const QRegularExpression &filter) { return filter.match(shown).hasMatch(); }))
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
