/*
 * Turns browsing events into entries of List1 and keeps the status text in step with them. A drive
 * change sets Dir1, whose own change then points File1 at the new directory. Clicks, the
 * select-all button, given paths and drops add entries through addPathEntry, then majselection
 * refreshes the controls from the list's count. Drops come through an event filter, which takes an
 * event only when at least one path is wanted.
 */
#include "mainwindow/browsing.h"

#include "conversion/controls.h"
#include "conversion/variables.h"
#include "mainwindow/dirlist.h"
#include "mainwindow/drivelist.h"
#include "mainwindow/drops.h"
#include "mainwindow/filelist.h"
#include "mainwindow/folderfiles.h"
#include "mainwindow/pathentries.h"
#include "media/files/filename.h"

#include <QDir>
#include <QDropEvent>
#include <QListWidget>

#include <algorithm>

Browsing::Browsing(DriveList &drive1, DirList &dir1, FileList &file1, QListWidget &list1,
                   conversion::Controls &controls, const conversion::Variables &variables, QObject *parent)
    : QObject(parent)
    , drive1(drive1)
    , dir1(dir1)
    , file1(file1)
    , list1(list1)
    , listViewport(list1.viewport())
    , controls(controls)
    , variables(variables)
{
    // The list's own drops move its entries: the drags of files are taken
    // here, before it sees them, and anything else goes on to the window.
    list1.setAcceptDrops(true);
    // Item views receive drag events on their viewport, so the filter sits there and not on the
    // list itself.
    list1.viewport()->setAcceptDrops(true);
    list1.viewport()->installEventFilter(this);
}

void Browsing::drive1Change()
{
    // Set here as well as in dir1Change(), which does not run when Dir1 already stands on the
    // drive's root.
    file1.setPattern(variables.filtre);
    // Dir1 raises its own change when the drive's root is a new directory,
    // and that change points File1 at it.
    dir1.setPath(drive1.drive());
}

void Browsing::dir1Change()
{
    file1.setPattern(variables.filtre);
    file1.setPath(dir1.path());
}

void Browsing::file1Click(int index)
{
    // An index outside File1's entries, such as -1, adds nothing.
    if (file1.count() == 0 || index < 0 || index >= file1.count())
        return;
    addPathEntry(list1, selectedPath(index));
    majselection();
}

void Browsing::sscommand1Click()
{
    if (file1.count() == 0)
        return;
    for (int i = 0; i < file1.count(); ++i)
        addPathEntry(list1, selectedPath(i));
    majselection();
}

void Browsing::sscommand2Click()
{
    list1.clear();
    controls.setStatus(QStringLiteral("Aucun fichier sélectionné"), conversion::Rouge);
}

void Browsing::list1Click(int row)
{
    if (row < 0 || row >= list1.count())
        return;
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete list1.takeItem(row);
    majselection();
}

QStringList Browsing::selectFiles(const QStringList &paths)
{
    QStringList refused;
    bool added = false;
    for (const QString &path : paths) {
        if (!media::isFile(path)) {
            refused.append(path);
            continue;
        }
        addPathEntry(list1, media::absolutePath(path));
        added = true;
    }
    // When every path is refused, the status and slider stay as they were.
    if (added)
        majselection();
    return refused;
}

bool Browsing::dropTakes(const QStringList &paths) const
{
    // Parsed once per call, then used for each path. Names are tested in their displayed form, the
    // one the patterns are meant for.
    const conversion::FilePatterns patterns(variables.filtre);
    return std::any_of(paths.begin(), paths.end(), [&patterns](const QString &path) {
        return media::isDirectory(path)
            || (media::isFile(path) && patterns.matches(media::displayedPath(media::fileNameOf(path))));
    });
}

void Browsing::list1Drop(const QStringList &paths)
{
    const conversion::FilePatterns patterns(variables.filtre);
    bool added = false;
    for (const QString &path : paths) {
        if (media::isDirectory(path)) {
            for (const QString &name : matchingFiles(path, patterns)) {
                // matchingFiles() gives names relative to the folder. cleanPath() removes the
                // double slash of a folder such as "/": "//a.mid" becomes "/a.mid".
                addPathEntry(list1, QDir::cleanPath(path + QLatin1Char('/') + name));
                added = true;
            }
        } else if (media::isFile(path) && patterns.matches(media::displayedPath(media::fileNameOf(path)))) {
            addPathEntry(list1, QDir::cleanPath(path));
            added = true;
        }
    }
    // A folder is taken even if it holds no matching file; the drop then changes nothing.
    if (added)
        majselection();
}

bool Browsing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != listViewport)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Enter and move events both derive from QDropEvent, so one cast serves the two cases.
        auto *drag = static_cast<QDropEvent *>(event);
        if (!dropTakes(droppedPaths(drag->mimeData())))
            return false;
        acceptAsCopy(drag);
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = droppedPaths(drop->mimeData());
        // The order matters: acceptAsCopy() is reached only for paths that List1 wants, and an
        // unwanted drop passes on untouched.
        if (!dropTakes(paths) || !acceptAsCopy(drop))
            return false;
        list1Drop(paths);
        return true;
    }
    default:
        return false;
    }
}

void Browsing::majselection()
{
    // Enabled whatever the count. The slider's maximum follows the count only while there are
    // entries, so an empty list leaves its last value.
    controls.setButtonEnabled(conversion::Button::Convertir, true);
    const int entries = list1.count();
    if (entries > 0) {
        controls.setSliderMaximum(entries);
        controls.setStatus(QStringLiteral("Nombre de fichiers sélectionnés: ") + QString::number(entries),
                           conversion::Bleu);
    } else {
        controls.setStatus(QStringLiteral("Aucun fichier sélectionné"), conversion::Rouge);
    }
}

QString Browsing::selectedPath(int index) const
{
    QString dir = file1.path();
    // The root "/" already ends in a slash; "/home/u" needs one added.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + file1.fileName(index);
}
