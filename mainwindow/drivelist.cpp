/*
 * Fills the combo box with mount points in steps: machineMounts() reads the mounted volumes,
 * browsableMounts() filters and sorts them, and setDrives() shows the one that holds a given path.
 * Path tests go through isUnder(), which compares text only. A later change of index is passed on
 * as changed().
 */
#include "mainwindow/drivelist.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace {

// File systems that hold no user files: kernel interfaces, memory-backed
// scratch space, and the read-only images of snaps and containers.
const QSet<QByteArray> &pseudoTypes()
{
    // Built at the first call and then shared; the lookup needs the exact type name.
    static const QSet<QByteArray> types = {
        "autofs",     "binfmt_misc", "bpf",       "cgroup",          "cgroup2",     "configfs", "debugfs",
        "devpts",     "devtmpfs",    "efivarfs",  "fuse.gvfsd-fuse", "fuse.portal", "fusectl",  "hugetlbfs",
        "mqueue",     "nfsd",        "nsfs",      "overlay",         "proc",        "pstore",   "ramfs",
        "rpc_pipefs", "securityfs",  "selinuxfs", "squashfs",        "sysfs",       "tmpfs",    "tracefs",
    };
    return types;
}

bool isUnder(const QString &path, const QString &directory)
{
    if (directory == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added slash keeps "/run/media2" from counting as under "/run/media". The root is handled
    // apart because "//" would begin no cleaned path.
    return path == directory || path.startsWith(directory + QLatin1Char('/'));
}

bool isKernelPlace(const QString &mountPoint)
{
    for (const char *place : {"/proc", "/sys", "/dev", "/snap"}) {
        if (isUnder(mountPoint, QLatin1String(place)))
            return true;
    }
    // /run holds runtime state, except removable media mounted under /run/media.
    return isUnder(mountPoint, QStringLiteral("/run")) && !isUnder(mountPoint, QStringLiteral("/run/media"));
}

QStringList machineMounts()
{
    QList<DriveList::Mount> mounts;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : volumes)
        mounts.append({volume.rootPath(), volume.fileSystemType()});
    return DriveList::browsableMounts(mounts);
}

} // namespace

DriveList::DriveList(QWidget *parent)
    : QComboBox(parent)
{
    setDrives(machineMounts(), QDir::currentPath());
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::changed);
}

QString DriveList::drive() const
{
    return currentText();
}

void DriveList::setDrives(const QStringList &mountPoints, const QString &current)
{
    // Clearing, filling and selecting each move the index; blocking the signals keeps these moves
    // from reaching changed().
    const QSignalBlocker quiet(this);
    clear();
    addItems(mountPoints);
    // If no mount point holds the path, the index is -1: no entry is shown and drive() is empty.
    setCurrentIndex(mountPoints.indexOf(holdingMount(mountPoints, current)));
}

QStringList DriveList::browsableMounts(const QList<Mount> &mounts)
{
    QStringList others;
    for (const Mount &mount : mounts) {
        // Cleaned first, so that one place mounted twice is found in the list and kept once. The
        // root is skipped here and put in front at the end, so it appears exactly once even if it
        // was not reported.
        const QString root = QDir::cleanPath(mount.rootPath);
        if (root == QLatin1String("/") || pseudoTypes().contains(mount.fileSystemType) || isKernelPlace(root)
            || others.contains(root))
            continue;
        // Single files bound into containers (/etc/hosts...) are mount points too.
        if (!QFileInfo(root).isDir())
            continue;
        others.append(root);
    }
    std::sort(others.begin(), others.end(), [](const QString &a, const QString &b) {
        // Case is folded so that "/mnt/data" and "/mnt/Data" sort together.
        return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) < 0;
    });
    others.prepend(QStringLiteral("/"));
    return others;
}

QString DriveList::holdingMount(const QStringList &mountPoints, const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    QString best;
    for (const QString &mountPoint : mountPoints) {
        // Mounts nest: both "/" and "/home" contain "/home/u", and "/home" wins with 5 characters
        // against 1.
        if (isUnder(cleaned, mountPoint) && mountPoint.size() > best.size())
            best = mountPoint;
    }
    return best;
}
