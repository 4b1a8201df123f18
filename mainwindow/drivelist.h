#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>

// Drive1: a drop-down list of the mounted file systems a user browses, each
// shown by its mount point, the root "/" first.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    // Lists the machine's file systems and shows the one holding the
    // process's current directory.
    explicit DriveList(QWidget *parent = nullptr);

    // The mount point of the chosen entry ("" when the list is empty).
    QString drive() const;

    // Replaces the entries by the given mount points and shows the one that
    // holds `current`; raises no change.
    void setDrives(const QStringList &mountPoints, const QString &current);

    struct Mount {
        QString rootPath;
        QByteArray fileSystemType;
    };

    // The mount points worth browsing among `mounts`: "/" first, then the
    // others sorted, without the kernel's pseudo file systems, the snap and
    // container images, and mount points that are not directories.
    static QStringList browsableMounts(const QList<Mount> &mounts);

    // The longest of `mountPoints` that contains `path` ("" when none does).
    static QString holdingMount(const QStringList &mountPoints, const QString &path);

signals:
    // Change: another entry was chosen.
    void changed();
};
