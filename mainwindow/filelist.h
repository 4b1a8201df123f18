#pragma once

#include "mainwindow/clicklist.h"

#include <QString>
#include <QStringList>

// File1: the files of one directory whose names match a pattern, sorted
// without regard to case. Hidden files are not shown.
class FileList : public ClickList {
    Q_OBJECT
public:
    // Starts on the process's current directory with the pattern "*.mid".
    explicit FileList(QWidget *parent = nullptr);

    // A ";"-separated list of wildcards ("*.mid;*.kar"), matched without
    // regard to case; setting it lists the directory again.
    QString pattern() const;
    void setPattern(const QString &pattern);

    // The listed directory, absolute, without a trailing "/" except for the
    // root; setting it lists that directory (nothing when it cannot be read).
    QString path() const;
    void setPath(const QString &directory);

    // The name of a listed file, exactly as on disk: its bytes, carried as
    // media/files/filename.h says; the entry shows it with replacement marks
    // where it is not UTF-8.
    QString fileName(int index) const;
    QStringList fileNames() const;

signals:
    // Click: the mouse clicked the entry `index`; a click beside the entries raises
    // nothing, a double click raises it once.
    void fileClicked(int index);

private:
    void fill();

    QString directory;
    QString wildcards;
};
