#include "mainwindow/folderfiles.h"

#include "media/files/filename.h"

#include <QCollator>

#include <algorithm>
#include <utility>

QStringList matchingFiles(const QString &directory, const conversion::FilePatterns &patterns)
{
    if (patterns.empty())
        return {};
    // Read by their bytes: QDir would list a name that is not UTF-8 under a
    // name that does not open. Each name with what is shown of it, worked out
    // once: a folder may hold many thousands.
    std::vector<std::pair<QString, QString>> entries;
    for (const QString &name : media::filesIn(directory)) {
        QString shown = media::displayedPath(name);
        if (patterns.matches(shown))
            entries.emplace_back(std::move(shown), name);
    }
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&order](const auto &a, const auto &b) {
        const int compared = order.compare(a.first, b.first);
        return compared != 0 ? compared < 0 : media::pathBytes(a.second) < media::pathBytes(b.second);
    });
    QStringList names;
    names.reserve(qsizetype(entries.size()));
    for (auto &entry : entries)
        names.append(std::move(entry.second));
    return names;
}
