#pragma once

#include <QObject>
#include <QString>

class QListWidget;
class DriveList;
class DirList;
class FileList;

namespace conversion {
class Controls;
struct Variables;
} // namespace conversion

// The handlers of the upper band of the main window: browsing the drives and
// directories, and building the selection list List1 of full paths.
//
// The window connects the events to them:
//   Drive1 changed()                    -> drive1Change()
//   Dir1 changed()                      -> dir1Change()
//   File1 fileClicked(int)              -> file1Click(int)
//   SSCommand1 clicked ("Tout sélectionner")   -> sscommand1Click()
//   SSCommand2 clicked ("Tout désélectionner") -> sscommand2Click()
//   List1 clicked(QModelIndex)          -> list1Click(index.row())
// It takes the MIDI files and folders dropped onto List1 itself.
class Browsing : public QObject {
    Q_OBJECT
public:
    // `variables.filtre` is read at each change of drive or directory, and at
    // each drag over List1.
    Browsing(DriveList &drive1, DirList &dir1, FileList &file1, QListWidget &list1, conversion::Controls &controls,
             const conversion::Variables &variables, QObject *parent = nullptr);

public slots:
    void drive1Change();
    void dir1Change();
    void file1Click(int index);
    void sscommand1Click();
    void sscommand2Click();
    // Removes the entry `row`; a row that is no entry removes nothing.
    void list1Click(int row);
    void majselection();
    // Adds the files given to the program, as full paths, as clicks on them
    // would; those that are not files are left out and returned, in their order.
    QStringList selectFiles(const QStringList &paths);
    // Adds what was dropped onto List1 as picks would, with the same count:
    // MIDI files (by variables.filtre), and the MIDI files of folders, in
    // File1's order; anything else is left out. Paths are absolute.
    void list1Drop(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What of `paths` List1 takes: MIDI files, and folders.
    bool dropTakes(const QStringList &paths) const;
    // The full path of File1's entry `index`, "/" joined and never doubled.
    QString selectedPath(int index) const;

    DriveList &drive1;
    DirList &dir1;
    FileList &file1;
    QListWidget &list1;
    // List1's viewport, whose events are filtered: kept apart, since List1 may
    // be partly destroyed when the last of them come.
    const QObject *const listViewport;
    conversion::Controls &controls;
    const conversion::Variables &variables;
};
