#pragma once

#include <QListWidget>
#include <QString>

// Dir1: a classic directory list. The entries are the path from the root to
// the current directory, each ancestor one step further indented, then the
// subdirectories of the current directory, sorted. Opening an entry
// (double-click or Enter) makes it the current directory.
class DirList : public QListWidget {
    Q_OBJECT
public:
    // Starts on the process's current directory.
    explicit DirList(QWidget *parent = nullptr);

    // The current directory, absolute, without a trailing "/" except for the root.
    QString path() const;

    // Makes `directory` (absolute, or relative to the current one) the current
    // directory and raises changed() when it differs from the previous one. A
    // directory that cannot be read shows its ancestors and itself only.
    void setPath(const QString &directory);

    // The directory an entry stands for.
    QString entryPath(int index) const;

signals:
    // Change: the current directory changed.
    void changed();

private:
    void fill();

    QString current;
};
