/*
 * Exercises the drive, directory, file and selection lists of the window together, with real
 * widgets on a temporary directory tree and FakeControls in place of the status line, slider and
 * buttons. A test builds a Band, acts on a list by mouse, key or direct call, and then compares
 * the selection and the recorded state of the controls. init() must have made the tree the current
 * directory before the Band is built, because the lists start from there. The last tests check
 * DriveList's choice of mounts against tables of paths and the machine's own mounts.
 */
#include "conversion/controls.h"
#include "conversion/variables.h"
#include "mainwindow/browsing.h"
#include "mainwindow/dirlist.h"
#include "mainwindow/drivelist.h"
#include "mainwindow/filelist.h"
#include "tests/fakes/fakecontrols.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>
#include <optional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The full pattern, which File1 takes on only after a first change of directory or drive; until
// then it lists "*.mid" alone.
const QString Filtre = QStringLiteral("*.mid;*.rmi;*.mff;*.midi;*.kar");
// Spaces, accents, quotes and a "#" in one name: a path that was quoted, re-encoded or read as a
// URL on its way to the list would no longer name the file.
const QString Unusual = QStringLiteral("l'été à Noël \"live\" #1.mid");

// The superuser reads any directory. While this lives, the thread gives up the
// two capabilities that let it, so that a directory's permissions bind it as
// they bind anyone; it changes nothing for another user.
class PermissionsHold {
public:
    PermissionsHold()
    {
        // Reads the thread's present sets into m_saved, which both the reduced copy and the later
        // restoring are made from.
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Only the effective set is reduced. The capabilities stay in the permitted set, which is
        // what allows the destructor to raise them again. Both have numbers below 32, so they lie
        // in the first of the two structures.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionsHold()
    {
        // If either call in the constructor failed, the sets were not changed and there is nothing
        // to put back.
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the capabilities at its own end, while the first holder still counts on
    // their absence.
    PermissionsHold(const PermissionsHold &) = delete;
    PermissionsHold &operator=(const PermissionsHold &) = delete;

    bool ok() const { return m_ok; }

private:
    // Version 3 of the interface spreads 64 capability bits over two data structures, hence the
    // arrays of two; the 0 stands for the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

// The upper band of the window, wired as the main window wires it.
struct Band {
    // Members are built in this order and destroyed in reverse. Browsing is given the variables,
    // the controls and the four lists, so it comes last: it is built when they exist and is gone
    // before the window deletes the lists.
    conversion::Variables variables;
    fakes::FakeControls controls;
    QWidget window;
    DriveList *drive1 = new DriveList;
    DirList *dir1 = new DirList;
    FileList *file1 = new FileList;
    QListWidget *list1 = new QListWidget;
    Browsing browsing{*drive1, *dir1, *file1, *list1, controls, variables};

    Band()
    {
        // Set before any signal can arrive, since the first change of directory or drive applies
        // it to File1.
        variables.filtre = Filtre;
        // Disabled, so that a test can tell the handlers enable it.
        controls.setButtonEnabled(conversion::Button::Convertir, false);
        // Drops the entry that disabling the button has just made, so that tests can take an empty
        // log to mean that no handler touched the controls.
        controls.log.clear();
        auto *layout = new QHBoxLayout(&window);
        auto *left = new QVBoxLayout;
        left->addWidget(drive1);
        left->addWidget(dir1);
        // The lists were created without a parent. Adding them to the window's layouts makes them
        // children of the window, which then deletes them.
        layout->addLayout(left);
        layout->addWidget(file1);
        layout->addWidget(list1);
        // Tall enough to leave free space under the few entries, where besideEntries() looks for a
        // point to click.
        window.resize(900, 400);

        QObject::connect(drive1, &DriveList::changed, &browsing, &Browsing::drive1Change);
        QObject::connect(dir1, &DirList::changed, &browsing, &Browsing::dir1Change);
        QObject::connect(file1, &FileList::fileClicked, &browsing, &Browsing::file1Click);
        // The view reports a model index while list1Click() takes a row. Naming browsing as the
        // context ends the connection when it is destroyed.
        QObject::connect(list1, &QListWidget::clicked, &browsing,
                         [this](const QModelIndex &index) { browsing.list1Click(index.row()); });
        // The mouse tests need a shown window, with its lists laid out, for their entries to have
        // real positions.
        window.show();
    }

    QStringList selection() const
    {
        QStringList entries;
        for (int i = 0; i < list1->count(); ++i)
            entries << list1->item(i)->text();
        return entries;
    }
};

QStringList dirEntries(const DirList &dir)
{
    // Compares full paths, because the text of an entry is only the directory's own name.
    QStringList paths;
    for (int i = 0; i < dir.count(); ++i)
        paths << dir.entryPath(i);
    return paths;
}

// "/", "/a", "/a/b" ... down to `path` itself.
QStringList ancestry(const QString &path)
{
    QStringList paths{QStringLiteral("/")};
    QString walked;
    // Skipping empty parts drops the one before the leading slash, so "/" gives just "/" and
    // "/a/b" gives three paths.
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked += QLatin1Char('/') + name;
        paths << walked;
    }
    return paths;
}

void clickEntry(QListWidget *list, int row)
{
    // The event goes to the viewport, as visualItemRect() gives its coordinates there and not in
    // the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// A point of the list's viewport below its last entry.
QPoint besideEntries(QListWidget *list)
{
    // The list must have at least one entry, whose rectangle the point is measured from.
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    QPoint point(last.left() + 5, last.bottom() + 20);
    // Stops the run, since a click outside the viewport would hit no entry either and the test
    // would pass without having tried anything.
    if (!list->viewport()->rect().contains(point))
        qFatal("the list is too short to click beside its entries");
    return point;
}

bool makeFile(const QString &path)
{
    // The file is left empty, and closed when the object goes; its directory must already exist.
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of one that
// has a "_data" partner, so every row starts with a fresh tree.
class TestBrowsing : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startListsCurrentDirectoryWithMidOnly();
    void firstChangeOfDirectoryAppliesFiltre();
    void firstChangeOfDriveAppliesFiltre();
    void openingEntriesByKeyboardAndMouse();
    void clickingAFileAddsItsPathEachTime();
    void clickBesideFilesAddsNothing();
    void rootDirectoryIsNotDoubled();
    void selectAllAddsEveryFileAgain();
    void selectAllOnEmptyFileListChangesNothing();
    void deselectAllEmptiesTheList();
    void clickOnSelectionRemovesThatEntry();
    void removingLastEntryKeepsConvertirEnabled();
    void unreadableDirectoryLeavesSensibleLists_data();
    void unreadableDirectoryLeavesSensibleLists();
    void unreadableDriveRootLeavesSensibleLists();
    void browsableMounts_data();
    void browsableMounts();
    void holdingMount_data();
    void holdingMount();
    void driveListStartsOnCurrentDirectoryDrive();

private:
    std::unique_ptr<QTemporaryDir> tree;
    QString root;
    QString previousDirectory;
};

void TestBrowsing::init()
{
    tree = std::make_unique<QTemporaryDir>();
    QVERIFY(tree->isValid());
    // Symbolic links are resolved because the lists report the current directory in its resolved
    // form, and the tests compare paths as plain strings.
    root = QFileInfo(tree->path()).canonicalFilePath();
    QDir dir(root);
    // "dossier.mid" is a directory whose name fits the file pattern, so it must show in Dir1 and
    // not in File1; ".hidden" must show in neither. The directories come first because some of the
    // files below are made inside them.
    for (const QString &name : {QStringLiteral("alpha/empty"), QStringLiteral("Beta"), QStringLiteral("Zeta dir é"),
                                QStringLiteral("dossier.mid"), QStringLiteral(".hidden"), QStringLiteral("locked/sub")})
        QVERIFY(dir.mkpath(name));
    // Seven of the files directly in the root fit the full pattern and three of them fit "*.mid".
    // The others come close without fitting, such as "xmid" without a dot and "song.mid.bak" with
    // a further ending, or are hidden.
    for (const QString &name :
         {QStringLiteral("song.mid"), QStringLiteral("Chanson.MID"), Unusual, QStringLiteral("a piste.rmi"),
          QStringLiteral("b.MFF"), QStringLiteral("d.Midi"), QStringLiteral("karaoke.KAR"), QStringLiteral("notes.txt"),
          QStringLiteral("mid"), QStringLiteral("song.mid.bak"), QStringLiteral("e.mi"), QStringLiteral("xmid"),
          QStringLiteral(".cache.mid"), QStringLiteral("alpha/inner.mid"), QStringLiteral("locked/secret.mid")})
        QVERIFY(makeFile(dir.filePath(name)));
    // Remembered before the change, so that cleanup() can step out of the tree again.
    previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
}

void TestBrowsing::cleanup()
{
    // The access is given back first: without it the contents of "locked" could not be listed and
    // deleted with the rest of the tree.
    QFile::setPermissions(root + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Left before the tree is deleted, so that the process is not standing in a removed directory
    // when the next test starts.
    QDir::setCurrent(previousDirectory);
    tree.reset();
}

void TestBrowsing::startListsCurrentDirectoryWithMidOnly()
{
    Band band;
    QCOMPARE(band.dir1->path(), root);
    // The ancestors come first, then the subdirectories sorted without regard to case: "Beta"
    // falls between "alpha" and "dossier.mid".
    QCOMPARE(dirEntries(*band.dir1),
             (ancestry(root)
              + QStringList{root + "/alpha", root + "/Beta", root + "/dossier.mid", root + "/locked",
                            root + "/Zeta dir é"}));
    // The current directory is the last of its own ancestry. For "/tmp/x" the entries begin "/",
    // "/tmp", "/tmp/x", and row 2 is current.
    QCOMPARE(band.dir1->currentRow(), int(ancestry(root).size()) - 1);
    QCOMPARE(band.dir1->item(band.dir1->currentRow())->text(), QFileInfo(root).fileName());

    QCOMPARE(band.file1->path(), root);
    QCOMPARE(band.file1->pattern(), QStringLiteral("*.mid"));
    // The pattern ignores case, so "Chanson.MID" is listed, while the ".rmi" and ".kar" files
    // still wait for the full pattern.
    QCOMPARE(band.file1->fileNames(),
             (QStringList{QStringLiteral("Chanson.MID"), Unusual, QStringLiteral("song.mid")}));
    QCOMPARE(band.list1->count(), 0);
}

void TestBrowsing::firstChangeOfDirectoryAppliesFiltre()
{
    Band band;
    // A relative path is taken from the current directory, which init() set to the root of the
    // tree.
    band.dir1->setPath(QStringLiteral("alpha"));
    QCOMPARE(band.file1->path(), root + "/alpha");
    QCOMPARE(band.file1->pattern(), Filtre);
    QCOMPARE(band.file1->fileNames(), QStringList{QStringLiteral("inner.mid")});

    // Going back shows that the full pattern stays: the root now lists seven files where it listed
    // three at the start.
    band.dir1->setPath(root);
    QCOMPARE(band.file1->path(), root);
    QCOMPARE(
        band.file1->fileNames(),
        (QStringList{QStringLiteral("a piste.rmi"), QStringLiteral("b.MFF"), QStringLiteral("Chanson.MID"),
                     QStringLiteral("d.Midi"), QStringLiteral("karaoke.KAR"), Unusual, QStringLiteral("song.mid")}));
}

void TestBrowsing::firstChangeOfDriveAppliesFiltre()
{
    const QString alpha = root + "/alpha";
    Band band;
    // An ordinary directory serves as a second drive, so the test needs no real mount.
    band.drive1->setDrives({QStringLiteral("/"), alpha}, QStringLiteral("/"));
    QCOMPARE(band.drive1->drive(), QStringLiteral("/"));
    // Still the three files of "*.mid": replacing the entries does not count as a change of drive.
    QCOMPARE(band.file1->count(), 3);

    band.drive1->setCurrentIndex(1);
    QCOMPARE(band.drive1->drive(), alpha);
    QCOMPARE(band.dir1->path(), alpha);
    QCOMPARE(band.file1->path(), alpha);
    QCOMPARE(band.file1->pattern(), Filtre);
    QCOMPARE(band.file1->fileNames(), QStringList{QStringLiteral("inner.mid")});

    // The drive's root is already Dir1's directory: Dir1 does not change, yet
    // the drive's change alone applies the full pattern.
    Band again;
    // Here the second drive is the very directory that Dir1 shows already.
    again.drive1->setDrives({QStringLiteral("/"), root}, QStringLiteral("/"));
    QSignalSpy dirChanges(again.dir1, &DirList::changed);
    again.drive1->setCurrentIndex(1);
    QCOMPARE(dirChanges.count(), 0);
    QCOMPARE(again.file1->path(), root);
    // Seven files instead of three, although Dir1 raised no signal.
    QCOMPARE(again.file1->count(), 7);
}

void TestBrowsing::openingEntriesByKeyboardAndMouse()
{
    Band band;
    QSignalSpy changes(band.dir1, &DirList::changed);
    // Events sent before the window is on the screen might not reach the entries.
    QVERIFY(QTest::qWaitForWindowExposed(&band.window));

    // Moving through the entries opens nothing; Enter opens the chosen one.
    const int alpha = dirEntries(*band.dir1).indexOf(root + "/alpha");
    band.dir1->setFocus();
    band.dir1->setCurrentRow(alpha);
    QCOMPARE(changes.count(), 0);
    QTest::keyClick(band.dir1, Qt::Key_Return);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(band.dir1->path(), root + "/alpha");
    // "inner.mid" is missing here because Dir1 lists directories only; it appears in File1 below.
    QCOMPARE(dirEntries(*band.dir1), ancestry(root + "/alpha") + QStringList{root + "/alpha/empty"});
    QCOMPARE(band.file1->fileNames(), QStringList{QStringLiteral("inner.mid")});

    // A double-click on an ancestor goes back up.
    const int parent = dirEntries(*band.dir1).indexOf(root);
    // Worked out once for both clicks, which holds because the single click opens nothing and so
    // leaves the entries in place.
    const QPoint at = band.dir1->visualItemRect(band.dir1->item(parent)).center();
    // A real double-click is a click followed by the double-click event.
    QTest::mouseClick(band.dir1->viewport(), Qt::LeftButton, {}, at);
    // Still the one change made by the Enter key.
    QCOMPARE(changes.count(), 1);
    QTest::mouseDClick(band.dir1->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(band.dir1->path(), root);
    QCOMPARE(band.file1->path(), root);
    QCOMPARE(band.file1->count(), 7);

    // Opening the current directory again is no change.
    band.dir1->setPath(root);
    QCOMPARE(changes.count(), 2);
}

void TestBrowsing::clickingAFileAddsItsPathEachTime()
{
    Band band;
    QVERIFY(QTest::qWaitForWindowExposed(&band.window));
    const int song = band.file1->fileNames().indexOf(QStringLiteral("song.mid"));
    for (int i = 0; i < 3; ++i)
        clickEntry(band.file1, song);
    // The same file may be selected repeatedly; each click adds one more entry.
    QCOMPARE(band.selection(), QStringList(3, root + "/song.mid"));
    QCOMPARE(band.controls.statusText, QStringLiteral("Nombre de fichiers sélectionnés: 3"));
    QCOMPARE(band.controls.statusColour, int(conversion::Bleu));
    // The slider's range follows the number of selected files.
    QCOMPARE(band.controls.sliderMaximum, 3);
    // The Band started with this button disabled, so the clicks must have enabled it.
    QVERIFY(band.controls.buttonEnabled(conversion::Button::Convertir));

    // The unusual name is kept as it is and names the real file.
    clickEntry(band.file1, band.file1->fileNames().indexOf(Unusual));
    // Row 3 follows the three entries of "song.mid", as new entries go to the end.
    QCOMPARE(band.list1->item(3)->text(), root + "/" + Unusual);
    QVERIFY(QFileInfo::exists(band.list1->item(3)->text()));
    QCOMPARE(band.controls.statusText, QStringLiteral("Nombre de fichiers sélectionnés: 4"));
}

void TestBrowsing::clickBesideFilesAddsNothing()
{
    Band band;
    QVERIFY(QTest::qWaitForWindowExposed(&band.window));
    QSignalSpy clicks(band.file1, &FileList::fileClicked);
    QTest::mouseClick(band.file1->viewport(), Qt::LeftButton, {}, besideEntries(band.file1));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(band.list1->count(), 0);
    // An empty log shows that neither the status, the slider nor the button was touched.
    QVERIFY(band.controls.log.isEmpty());

    // A click when File1 lists nothing, or on an index it does not list, adds nothing either.
    band.browsing.file1Click(band.file1->count());
    // Set on File1 directly, without Dir1. With no files listed, even index 0 is out of range.
    band.file1->setPath(QStringLiteral("alpha/empty"));
    band.browsing.file1Click(0);
    QCOMPARE(band.list1->count(), 0);
    QVERIFY(band.controls.log.isEmpty());
}

void TestBrowsing::rootDirectoryIsNotDoubled()
{
    // The six X are replaced to give a free name, and the file is removed again when the object
    // goes. Ending in ".mid" makes it fit the pattern File1 starts with.
    QTemporaryFile atRoot(QStringLiteral("/midiwav-browsing-XXXXXX.mid"));
    if (!atRoot.open())
        QSKIP("the root directory is not writable here");
    const QString name = QFileInfo(atRoot.fileName()).fileName();

    Band band;
    band.file1->setPath(QStringLiteral("/"));
    QCOMPARE(band.file1->path(), QStringLiteral("/"));
    const int index = band.file1->fileNames().indexOf(name);
    // A missing name would give -1, and the click below would then prove nothing.
    QVERIFY(index >= 0);
    band.browsing.file1Click(index);
    // The directory "/" already ends in a slash, so joining it to the name with another would give
    // "//".
    QCOMPARE(band.selection(), QStringList{"/" + name});

    // Adds whatever else lies in the root directory, so the check also covers files this test did
    // not make.
    band.browsing.sscommand1Click();
    for (const QString &entry : band.selection())
        QVERIFY2(!entry.startsWith(QStringLiteral("//")), qPrintable(entry));
}

void TestBrowsing::selectAllAddsEveryFileAgain()
{
    Band band;
    // Going away and back applies the full pattern, so that select all has seven files to add
    // instead of three.
    band.dir1->setPath(QStringLiteral("alpha"));
    band.dir1->setPath(root);
    QStringList expected;
    for (const QString &name : band.file1->fileNames())
        expected << root + "/" + name;
    QCOMPARE(expected.size(), 7);

    band.browsing.sscommand1Click();
    QCOMPARE(band.selection(), expected);
    QCOMPARE(band.controls.statusText, QStringLiteral("Nombre de fichiers sélectionnés: 7"));
    QCOMPARE(band.controls.statusColour, int(conversion::Bleu));
    QCOMPARE(band.controls.sliderMaximum, 7);

    band.browsing.sscommand1Click();
    // The second pass appends to the first, in the same order, and neither replaces it nor skips
    // files already selected.
    QCOMPARE(band.selection(), expected + expected);
    QCOMPARE(band.controls.statusText, QStringLiteral("Nombre de fichiers sélectionnés: 14"));
    QCOMPARE(band.controls.sliderMaximum, 14);
    QVERIFY(band.controls.buttonEnabled(conversion::Button::Convertir));
}

void TestBrowsing::selectAllOnEmptyFileListChangesNothing()
{
    Band band;
    // Puts one entry in the selection, the first file in sorted order, so that the test can tell
    // "unchanged" from "emptied".
    band.browsing.file1Click(0);
    band.dir1->setPath(QStringLiteral("alpha/empty"));
    QCOMPARE(band.file1->count(), 0);
    // Forgets the entries of that first click; what the log holds afterwards comes from select all
    // alone.
    band.controls.log.clear();

    band.browsing.sscommand1Click();
    QCOMPARE(band.selection(), QStringList{root + "/Chanson.MID"});
    QVERIFY(band.controls.log.isEmpty());
    // The status line still shows the count from the earlier click.
    QCOMPARE(band.controls.statusText, QStringLiteral("Nombre de fichiers sélectionnés: 1"));
}

void TestBrowsing::deselectAllEmptiesTheList()
{
    Band band;
    band.browsing.sscommand1Click();
    QCOMPARE(band.controls.sliderMaximum, 3);
    // Adding the files enabled the button. It is disabled again so that the last check can tell
    // whether emptying the list enables it, which it must not.
    band.controls.setButtonEnabled(conversion::Button::Convertir, false);

    band.browsing.sscommand2Click();
    QCOMPARE(band.list1->count(), 0);
    QCOMPARE(band.controls.statusText, QStringLiteral("Aucun fichier sélectionné"));
    QCOMPARE(band.controls.statusColour, int(conversion::Rouge));
    // The maximum keeps its former value: an empty selection does not set it to 0.
    QCOMPARE(band.controls.sliderMaximum, 3);
    QVERIFY(!band.controls.buttonEnabled(conversion::Button::Convertir));
}

void TestBrowsing::clickOnSelectionRemovesThatEntry()
{
    Band band;
    QVERIFY(QTest::qWaitForWindowExposed(&band.window));
    band.browsing.sscommand1Click();
    const QStringList before = band.selection();
    QCOMPARE(before.size(), 3);

    // Row 1 is the middle one of three, so a removal from either end would show in the comparison.
    clickEntry(band.list1, 1);
    QCOMPARE(band.selection(), (QStringList{before[0], before[2]}));
    QCOMPARE(band.controls.statusText, QStringLiteral("Nombre de fichiers sélectionnés: 2"));
    // As long as entries remain, removing one lowers the maximum too, from 3 to 2.
    QCOMPARE(band.controls.sliderMaximum, 2);

    // A click below the entries selects nothing and removes nothing.
    band.controls.log.clear();
    QTest::mouseClick(band.list1->viewport(), Qt::LeftButton, {}, besideEntries(band.list1));
    QCOMPARE(band.selection(), (QStringList{before[0], before[2]}));
    // The two indexes just outside the valid range: with two entries left, rows 0 and 1 exist.
    band.browsing.list1Click(-1);
    band.browsing.list1Click(2);
    QCOMPARE(band.list1->count(), 2);
    QVERIFY(band.controls.log.isEmpty());
}

void TestBrowsing::removingLastEntryKeepsConvertirEnabled()
{
    Band band;
    QVERIFY(QTest::qWaitForWindowExposed(&band.window));
    band.browsing.file1Click(0);
    QCOMPARE(band.controls.sliderMaximum, 1);
    // Disabled by hand, so that the check below proves that the removal itself enables it.
    // Deselecting everything, in contrast, leaves the button alone.
    band.controls.setButtonEnabled(conversion::Button::Convertir, false);

    clickEntry(band.list1, 0);
    QCOMPARE(band.list1->count(), 0);
    QCOMPARE(band.controls.statusText, QStringLiteral("Aucun fichier sélectionné"));
    QCOMPARE(band.controls.statusColour, int(conversion::Rouge));
    QVERIFY(band.controls.buttonEnabled(conversion::Button::Convertir));
    // Removing the last entry leaves the maximum at 1, just as deselecting everything leaves it
    // unchanged.
    QCOMPARE(band.controls.sliderMaximum, 1);
}

void TestBrowsing::unreadableDirectoryLeavesSensibleLists_data()
{
    // One row for each way a listing can fail: a directory without access, a path that is no
    // directory, and one that has vanished.
    QTest::addColumn<QString>("name");
    QTest::newRow("permissions 000") << QStringLiteral("locked");
    QTest::newRow("file in place of a directory") << QStringLiteral("song.mid");
    QTest::newRow("removed directory") << QStringLiteral("gone");
}

void TestBrowsing::unreadableDirectoryLeavesSensibleLists()
{
    QFETCH(QString, name);
    const QString path = root + "/" + name;
    // Filled only for the "locked" row, and then kept until the end of the test, so that the lists
    // too are read without the capabilities.
    std::optional<PermissionsHold> permissionsHold;
    if (name == QLatin1String("locked")) {
        permissionsHold.emplace();
        QVERIFY(permissionsHold->ok());
        QVERIFY(QFile::setPermissions(path, {}));
        // Makes sure that the permissions really bind here. The directory holds "sub" and
        // "secret.mid", so an empty listing means the access was refused.
        QVERIFY(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
    if (name == QLatin1String("gone")) {
        QVERIFY(QDir(root).mkdir(name));
    }

    Band band;
    // Removed after the Band is built, so the directory existed when Dir1 read the tree and
    // vanishes before it is opened.
    if (name == QLatin1String("gone"))
        QVERIFY(QDir(root).rmdir(name));
    band.dir1->setPath(path);
    // The lists move to the path all the same: Dir1 shows its ancestry with nothing below it, and
    // File1 is empty.
    QCOMPARE(band.dir1->path(), path);
    QCOMPARE(dirEntries(*band.dir1), ancestry(path));
    QCOMPARE(band.file1->path(), path);
    QCOMPARE(band.file1->count(), 0);

    // With nothing listed, neither a click nor select all may add an entry or touch the controls.
    band.browsing.file1Click(0);
    band.browsing.sscommand1Click();
    QCOMPARE(band.list1->count(), 0);
    QVERIFY(band.controls.log.isEmpty());

    // The way back up still works.
    band.dir1->setPath(root);
    // Seven and not three, since the failed opening was a change of directory as well and applied
    // the full pattern.
    QCOMPARE(band.file1->count(), 7);
}

void TestBrowsing::unreadableDriveRootLeavesSensibleLists()
{
    const QString missing = root + "/unplugged";
    Band band;
    // The third argument is a directory and not an entry. The tree lies under "/" and not under
    // the missing path, so "/" becomes the chosen drive.
    band.drive1->setDrives({QStringLiteral("/"), missing}, root);
    QCOMPARE(band.drive1->drive(), QStringLiteral("/"));

    band.drive1->setCurrentIndex(1);
    QCOMPARE(band.dir1->path(), missing);
    QCOMPARE(dirEntries(*band.dir1), ancestry(missing));
    QCOMPARE(band.file1->path(), missing);
    QCOMPARE(band.file1->count(), 0);
    // The pattern changes even though the new drive could not be read.
    QCOMPARE(band.file1->pattern(), Filtre);

    // The missing drive does not block the way back: choosing "/" moves both lists there.
    band.drive1->setCurrentIndex(0);
    QCOMPARE(band.dir1->path(), QStringLiteral("/"));
    QCOMPARE(band.file1->path(), QStringLiteral("/"));
}

// Paths starting with "@" lie in the test's tree, which exists only once the
// row runs.
void TestBrowsing::browsableMounts_data()
{
    QTest::addColumn<QList<DriveList::Mount>>("mounts");
    QTest::addColumn<QStringList>("expected");
    using M = DriveList::Mount;

    // Only "/" is kept, even though it is an overlay. "/run" and "/dev" are left out in spite of
    // their ext4 type, which shows that the path counts as well as the type.
    QTest::newRow("container root and pseudo file systems") << QList<M>{
        {"/", "overlay"},      {"/proc", "proc"},           {"/sys/fs/cgroup", "cgroup2"},    {"/dev/pts", "devpts"},
        {"/dev/shm", "tmpfs"}, {"/run/user/1000", "tmpfs"}, {"/sys/kernel/debug", "debugfs"}, {"/run", "ext4"},
        {"/dev", "ext4"}} << QStringList{"/"};
    // The mounts are given out of order. The result puts "/" first and the others after it by
    // name.
    QTest::newRow("disks sorted after the root")
        << QList<M>{{"@/Zeta dir é", "vfat"}, {"@/alpha", "ext4"}, {"/", "ext4"}}
        << QStringList{"/", "@/alpha", "@/Zeta dir é"};
    // "@" and "@/" are one directory and appear once, without the slash. "@/song.mid" is a file
    // and "@/nowhere" does not exist, so their ext4 type does not help them.
    QTest::newRow("images, scratch space, files and repeats left out")
        << QList<M>{{"/", "btrfs"},         {"@/alpha", "squashfs"}, {"@/alpha", "overlay"}, {"@/Beta", "tmpfs"},
                    {"@/song.mid", "ext4"}, {"@", "ext4"},           {"@/", "ext4"},         {"@/nowhere", "ext4"}}
        << QStringList{"/", "@"};
    // "/" is added when the mounts do not name it.
    QTest::newRow("no root given") << QList<M>{{"@/alpha", "ext4"}} << QStringList{"/", "@/alpha"};
}

void TestBrowsing::browsableMounts()
{
    QFETCH(QList<DriveList::Mount>, mounts);
    QFETCH(QStringList, expected);
    // Puts the tree's real path in place of the sign, in the fetched copy of the row; by now
    // init() has made the directories, whose existence affects the result.
    for (DriveList::Mount &mount : mounts)
        mount.rootPath.replace(QLatin1Char('@'), root);
    expected.replaceInStrings(QStringLiteral("@"), root);
    QCOMPARE(DriveList::browsableMounts(mounts), expected);
}

void TestBrowsing::holdingMount_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // "/", "/home" and "/home/u" all hold this path, and the longest of them wins.
    QTest::newRow("deepest mount") << "/home/u/musique"
                                   << "/home/u";
    QTest::newRow("mount point itself") << "/home"
                                        << "/home";
    // The text begins with "/home", but the match must end at a slash or at the end of the path.
    QTest::newRow("name sharing a prefix") << "/homework/x"
                                           << "/";
    // Here "/home/u" is a prefix of the text only, so the next mount up, "/home", is the answer.
    QTest::newRow("sibling sharing a prefix") << "/home/user"
                                              << "/home";
    QTest::newRow("trailing slash") << "/media/usb/"
                                    << "/media/usb";
    QTest::newRow("root") << "/"
                          << "/";
}

void TestBrowsing::holdingMount()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The mounts are the same for all rows; only the path varies.
    QCOMPARE(DriveList::holdingMount({"/", "/home", "/home/u", "/media/usb"}, path), expected);
}

void TestBrowsing::driveListStartsOnCurrentDirectoryDrive()
{
    // Filled from the mounts of the machine the test runs on, so only what holds on any of them is
    // checked: "/" comes first and the pseudo file systems are absent.
    DriveList drives;
    QVERIFY(drives.count() >= 1);
    QCOMPARE(drives.itemText(0), QStringLiteral("/"));
    QStringList entries;
    for (int i = 0; i < drives.count(); ++i)
        entries << drives.itemText(i);
    // The expected entry is worked out from the list itself, as the current directory may lie on
    // any drive.
    QCOMPARE(drives.drive(), DriveList::holdingMount(entries, QDir::currentPath()));
    QVERIFY(!entries.contains(QStringLiteral("/proc")));
    QVERIFY(!entries.contains(QStringLiteral("/dev/shm")));

    // Choosing another entry is a change; replacing the entries is not.
    QSignalSpy changes(&drives, &DriveList::changed);
    // The spy is already watching here, so a signal raised while the entries are replaced would be
    // counted.
    drives.setDrives({QStringLiteral("/"), root}, root);
    QCOMPARE(drives.drive(), root);
    QCOMPARE(changes.count(), 0);
    drives.setCurrentIndex(0);
    QCOMPARE(changes.count(), 1);
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the generated code for the Q_OBJECT class, which is declared in a source file and not in a
// header.
QTEST_MAIN(TestBrowsing)
#include "browsing_test.moc"
