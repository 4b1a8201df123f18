// Files dropped onto the main window, through Qt's drag-and-drop events: MIDI
// files and folders onto the selection list, a SoundFont anywhere, and the
// SoundFont kept in the user's settings. The settings live in a scratch folder.
#include "mainwindow/dirlist.h"
#include "mainwindow/soundfontproblem.h"
#include "mainwindow/soundfontsetting.h"
#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"
#include "media/system/mediasystem.h"
#include "tests/mainwindow/form1harness.h"
#include "tests/midi/soundfontbuilder.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Text1 is blue for ordinary news, such as the number of files chosen or a SoundFont loaded, cyan
// while a SoundFont is loading, and red for a problem or a refusal.
const QColor blue(0, 0, 128);
const QColor cyan(0, 128, 128);
const QColor red(128, 0, 0);
// A real SoundFont that must be installed on the machine running the tests. Those that expect
// Loaded use this path, or a link to it where the file dropped needs a name of its own.
const QString smallSoundFont = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");

// The URL a file manager gives for a path carried as bytes: percent-encoded.
QUrl urlOf(const QString &path)
{
    return QUrl::fromEncoded("file://" + media::pathBytes(path).toPercentEncoding("/"));
}

QList<QUrl> urlsOf(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(urlOf(path));
    return urls;
}

// A refused drag leaves the last two fields at their defaults, so `dropped` is never true without
// `entered`.
struct Dropped {
    bool entered = false; // some widget took the drag
    bool dropped = false; // and then the drop
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag that enters `over`, moves on it and is dropped there, as the window
// system delivers it: the drag goes to the first of `over` and its parents
// that takes it, the move and the drop to that one.
Dropped dragAndDrop(QWidget *over, const QList<QUrl> &urls, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    // The events only point to this object. It can live on the stack because sendEvent() returns
    // after the event is handled, so it outlasts each of them.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = over->rect().center();
    Dropped result;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(over, &enter);
    result.entered = enter.isAccepted();
    if (!result.entered) {
        // A drag nobody takes ends here with a leave. No move or drop is sent, so the result says
        // not dropped, with IgnoreAction.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(over, &leave);
        return result;
    }
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(over, &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(over, &drop);
    // Both the move and the drop must be accepted, since a real source would not get its drop
    // through after a refused move. The action read next is the one the receiver settled on, which
    // tells a real source whether its files were copied or moved.
    result.dropped = move.isAccepted() && drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

// Takes the path as bytes, so that names that are not UTF-8 can be made. Contents left out give an
// empty file, enough where only the name matters. A failed check here marks the running test as
// failed but returns only from this helper.
void makeFile(const QByteArray &path, const QByteArray &contents = QByteArray())
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, contents.constData(), std::size_t(contents.size())), ssize_t(contents.size()));
    ::close(fd);
}

// Reads the path each row keeps in Qt::UserRole, not the text shown, because the two can differ
// for a name that is not UTF-8.
QStringList entries(QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result.append(list->item(i)->data(Qt::UserRole).toString());
    return result;
}

// A search that has already ended on `path`: it is both the file to load and the one place looked
// in, marked as named by the environment variable. A failure to load it is then reported as
// Unusable, not Missing.
media::SoundFontSearch namedSearch(const QString &path)
{
    return media::SoundFontSearch{path, {path}, true, media::SoundFontChooser::Variable};
}

// The window over fake devices, following the SoundFont of real media that
// load `start` (nothing: none found).
struct SoundFontWindow {
    // The media get their search while being constructed, before the window exists. An empty
    // `start` gives a search with no path and one place looked in, which settles as Missing and is
    // quoted in the window's message.
    explicit SoundFontWindow(const QString &program, const QString &start)
        : media(clock,
                start.isEmpty() ? media::SoundFontSearch{QString(), {QStringLiteral("/nulle/part.sf2")}}
                                : namedSearch(start))
    {
        h.form.load(program);
        h.form.followSoundFont(media);
        h.form.show();
    }
    // Call this after construction and after a drop that starts a load, before checking the
    // outcome. It blocks until the load is over and then lets the window hear of it; without the
    // second step Text1 would still show the loading line.
    media::SoundFontState settled()
    {
        const media::SoundFontState state = media.waitForSoundFont();
        // The news of it, through the event loop: on its way once the wait ends.
        QCoreApplication::processEvents();
        return state;
    }
    QLineEdit *text1() { return h.find<QLineEdit>("Text1"); }
    QColor colour() { return text1()->palette().color(QPalette::Text); }

    // The order matters. The media are constructed from the clock, so it comes first, and the
    // harness comes last so that its window is destroyed before the media it follows. This clock
    // is not the harness's own, h.clock, which paces the conversion runs.
    media::ManualClock clock;
    media::MediaSystem media;
    Form1Harness h;
};

} // namespace

// QtTest runs initTestCase() once, then the tests in the order declared, each fed by the _data
// slot of its name if it has one. The settings and the environment outlive a test, so a test that
// changes them must leave them fit for the next.
class Form1DropsTest : public QObject {
    Q_OBJECT

public:
    // `sf3`: a tiny SF3 SoundFont.
    Form1DropsTest(QString configHome, QString sf3)
        : m_configHome(std::move(configHome))
        , m_sf3(std::move(sf3))
    {
    }

private slots:
    void initTestCase();
    void init();
    void midiFilesAndFoldersDroppedOntoTheListAreAddedAsPicks();
    void whatTheListTakes_data();
    void whatTheListTakes();
    void droppedSoundFontIsLoadedAndKept_data();
    void droppedSoundFontIsLoadedAndKept();
    void whatTheWindowTakesAsASoundFont_data();
    void whatTheWindowTakesAsASoundFont();
    void soundFontKindsDropped_data();
    void soundFontKindsDropped();
    void soundFontDroppedDuringARunIsRefused();
    void soundFontProblemStandsUntilSolved();
    void soundFontNotKeptIsSaid();
    void keptSoundFontComesAfterTheOptionAndTheVariable();

private:
    // The scratch folder main() puts in XDG_CONFIG_HOME. It is kept here to check that the
    // settings really land there and to block their folder in soundFontNotKeptIsSaid().
    QString m_configHome;
    QString m_sf3;
    QTemporaryDir m_root;
    // The program folder passed to each window's load(), an empty "bin" under m_root shared by the
    // tests.
    QString m_program;
};

void Form1DropsTest::initTestCase()
{
    // Windows come and go with each test. Without this, closing the last one would ask the
    // application to quit while later tests still need its event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    // Nothing here may touch the user's own settings.
    QVERIFY(QSettings(QStringLiteral("midiwav"), QStringLiteral("midiwav")).fileName().startsWith(m_configHome));
    QVERIFY(m_root.isValid());
    m_program = m_root.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(m_program));
}

void Form1DropsTest::init()
{
    // QtTest calls init() before each data row as well as each test, so a SoundFont saved by one
    // row is never found by the next. The checks that savedSoundFont() is empty rely on it.
    QSettings(QStringLiteral("midiwav"), QStringLiteral("midiwav")).clear();
}

// One drop of four URLs gives six entries: a.mid, four files from the folder, and the name in
// Latin-1. The text file among them adds nothing, and does not make the list refuse the rest.
void Form1DropsTest::midiFilesAndFoldersDroppedOntoTheListAreAddedAsPicks()
{
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    for (const char *name : {"/a.mid", "/notes.txt", "/chanson_\xe9t\xe9.mid"})
        makeFile(base + name);
    QCOMPARE(::mkdir((base + "/dossier").constData(), 0700), 0);
    QCOMPARE(::mkdir((base + "/dossier/sous").constData(), 0700), 0);
    // Of these seven only four are to be added. The hidden file, the text file and the one in the
    // subfolder are left out, while "Y.Mid" and "B.KAR" show that the case of the extension does
    // not count. The order expected below ignores case too: B, r, Y, z.
    for (const char *name : {"/dossier/z.mid", "/dossier/Y.Mid", "/dossier/B.KAR", "/dossier/.cach\xe9.mid",
                             "/dossier/lisez.txt", "/dossier/sous/profond.mid", "/dossier/r\xe9v.rmi"})
        makeFile(base + name);
    const QString folder = media::pathFromBytes(base + "/dossier");
    const QString latin1 = media::pathFromBytes(base + "/chanson_\xe9t\xe9.mid");

    Form1Harness h;
    h.form.load(m_program);
    auto *list1 = h.find<QListWidget>("List1");
    // A list is a scroll area, and the widget under the pointer is its viewport, so that is where
    // a real drag would enter.
    const Dropped dropped = dragAndDrop(
        list1->viewport(),
        urlsOf({dir.filePath(QStringLiteral("a.mid")), dir.filePath(QStringLiteral("notes.txt")), folder, latin1}));
    QVERIFY(dropped.entered);
    QVERIFY(dropped.dropped);
    QCOMPARE(dropped.action, Qt::CopyAction);

    // In the order dropped; a folder's MIDI files in File1's order, not those
    // of its subfolders; the names by their bytes.
    const QStringList added = {dir.filePath(QStringLiteral("a.mid")),
                               folder + QStringLiteral("/B.KAR"),
                               media::pathFromBytes(base + "/dossier/r\xe9v.rmi"),
                               folder + QStringLiteral("/Y.Mid"),
                               folder + QStringLiteral("/z.mid"),
                               latin1};
    QCOMPARE(entries(list1), added);
    // The last row shows a readable form of the name, while its data, compared just above, still
    // holds the exact path needed to open the file.
    QCOMPARE(list1->item(5)->text(), media::displayedPath(latin1));
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("Nombre de fichiers sélectionnés: 6"));
    QCOMPARE(h.find<QLineEdit>("Text1")->palette().color(QPalette::Text), blue);
    QCOMPARE(h.find<QSlider>("Slider1")->maximum(), 6);
    QVERIFY(h.find("SSCommand3")->isEnabled());

    // The folder picked whole by "Tout sélectionner" gives the same entries.
    h.find<DirList>("Dir1")->setPath(folder);
    // Emptied first, so that what is compared next comes from the button alone.
    list1->clear();
    QTest::mouseClick(h.find("SSCommand1"), Qt::LeftButton);
    // Entries 1 to 4 are the folder's own files; 0 and 5 were dropped by themselves.
    QCOMPARE(entries(list1), added.mid(1, 4));
}

// The status tells a drop that added something from one that did not: when nothing is added, Text1
// keeps the line it had before the drop. The actions travel as int and are turned back into
// Qt::DropActions by the test.
void Form1DropsTest::whatTheListTakes_data()
{
    QTest::addColumn<QStringList>("names"); // in a scratch folder; "http:" a URL of the web
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("status");

    const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("a MIDI file") << QStringList{"a.mid"} << copyOrMove << true << "Nombre de fichiers sélectionnés: 1";
    // Taken but adding nothing, so a drop can succeed and still leave the list empty.
    QTest::newRow("a folder without MIDI files")
        << QStringList{"vide"} << copyOrMove << true << "Désactivez le microphone (bouton ci-contre)";
    QTest::newRow("a text file") << QStringList{"notes.txt"} << copyOrMove << false
                                 << "Désactivez le microphone (bouton ci-contre)";
    // This test uses the harness without followSoundFont(), so the window has nothing to load a
    // SoundFont into and refuses it. With media followed, the same drop on List1 is taken, as
    // droppedSoundFontIsLoadedAndKept() shows.
    QTest::newRow("a SoundFont, with no media followed")
        << QStringList{"piano.sf2"} << copyOrMove << false << "Désactivez le microphone (bouton ci-contre)";
    // No file of this name is made in the scratch folder, so the name alone is not enough to be
    // taken.
    QTest::newRow("a MIDI file that is gone")
        << QStringList{"parti.mid"} << copyOrMove << false << "Désactivez le microphone (bouton ci-contre)";
    // The test replaces this mark with a web address ending in "a.mid": a MIDI name does not help
    // when the URL is not a local file.
    QTest::newRow("a web address") << QStringList{"http:"} << copyOrMove << false
                                   << "Désactivez le microphone (bouton ci-contre)";
    // Taken as a move, the source would delete the file.
    QTest::newRow("a MIDI file to move only")
        << QStringList{"a.mid"} << int(Qt::MoveAction) << false << "Désactivez le microphone (bouton ci-contre)";
    QTest::newRow("a MIDI file to link") << QStringList{"a.mid"} << int(Qt::LinkAction) << true
                                         << "Nombre de fichiers sélectionnés: 1";
}

void Form1DropsTest::whatTheListTakes()
{
    QFETCH(QStringList, names);
    QFETCH(int, actions);
    QFETCH(bool, taken);
    QFETCH(QString, status);

    QTemporaryDir dir;
    makeFile(QFile::encodeName(dir.filePath(QStringLiteral("a.mid"))));
    makeFile(QFile::encodeName(dir.filePath(QStringLiteral("notes.txt"))));
    makeFile(QFile::encodeName(dir.filePath(QStringLiteral("piano.sf2"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("vide")));
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(name == QLatin1String("http:") ? QUrl(QStringLiteral("http://example.org/a.mid"))
                                                   : urlOf(dir.filePath(name)));

    Form1Harness h;
    h.form.load(m_program);
    auto *list1 = h.find<QListWidget>("List1");
    const Dropped dropped = dragAndDrop(list1->viewport(), urls, Qt::DropActions(actions));
    QCOMPARE(dropped.entered, taken);
    QCOMPARE(dropped.dropped, taken);
    // One entry is expected only if the drop was taken and the name is a MIDI file's. "vide" is
    // taken but gives 0, and a.mid offered as a move only is refused and also gives 0.
    QCOMPARE(list1->count(), taken && names.first().endsWith(QLatin1String(".mid")) ? 1 : 0);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), status);
}

void Form1DropsTest::droppedSoundFontIsLoadedAndKept_data()
{
    QTest::addColumn<bool>("startsWithOne"); // else none found at start
    QTest::addColumn<QString>("dropped"); // "good", "latin1" (good, with such a name) or "junk"
    QTest::addColumn<QString>("onto"); // the object the drag enters

    // Each way in once; the others onto the window's frames.
    QTest::newRow("in use, good onto Frame4") << true << "good"
                                              << "Frame4";
    QTest::newRow("in use, good onto List1") << true << "good"
                                             << "List1";
    QTest::newRow("in use, good onto Text1") << true << "good"
                                             << "Text1";
    QTest::newRow("in use, not UTF-8 onto Frame4") << true << "latin1"
                                                   << "Frame4";
    QTest::newRow("in use, junk onto Frame4") << true << "junk"
                                              << "Frame4";
    QTest::newRow("none, good onto List1") << false << "good"
                                           << "List1";
    QTest::newRow("none, junk onto Text1") << false << "junk"
                                           << "Text1";
}

// Follows a drop through its two stages: the loading line at once, then the outcome after
// settled(). A good file must replace both the SoundFont in use and the one saved; junk must
// change neither.
void Form1DropsTest::droppedSoundFontIsLoadedAndKept()
{
    QFETCH(bool, startsWithOne);
    QFETCH(QString, dropped);
    QFETCH(QString, onto);

    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    // Another name of the small SoundFont; junk is none.
    QByteArray file = base + (dropped == QLatin1String("latin1") ? "/piano_\xe9t\xe9.SF2" : "/piano.sf2");
    if (dropped == QLatin1String("junk"))
        makeFile(file, "RIFF, mais pas une SoundFont");
    else
        QCOMPARE(::symlink(QFile::encodeName(smallSoundFont).constData(), file.constData()), 0);
    // The link has the same content as the small SoundFont but a path of its own, so the checks
    // can tell the dropped file from the one in use at the start.
    const QString path = media::pathFromBytes(file);
    // Saved beforehand so that the end of the test can tell a setting left alone from one
    // overwritten or erased.
    saveSoundFont(QStringLiteral("/avant/celle-ci.sf2"));

    SoundFontWindow w(m_program, startsWithOne ? smallSoundFont : QString());
    const media::SoundFontState before = w.settled();
    QCOMPARE(before, startsWithOne ? media::SoundFontState::Loaded : media::SoundFontState::Missing);

    QWidget *target = w.h.find(onto.toLatin1().constData());
    if (auto *list = qobject_cast<QListWidget *>(target))
        target = list->viewport();
    const Dropped result = dragAndDrop(target, {urlOf(path)});
    QVERIFY(result.dropped);
    QCOMPARE(result.action, Qt::CopyAction);
    // The outcome arrives through the event loop, which has not run since the drop, so the loading
    // line must still be there even if the load is already over.
    QCOMPARE(w.text1()->text(), QStringLiteral("Chargement de la SoundFont en cours : ") + media::displayedPath(path));
    QCOMPARE(w.colour(), cyan);
    // A SoundFont dropped on List1 goes to the media and must not also become an entry to convert.
    QCOMPARE(w.h.find<QListWidget>("List1")->count(), 0);

    const media::SoundFontState after = w.settled();
    if (dropped == QLatin1String("junk")) {
        // A failed load puts back what was there: still Loaded with the small SoundFont if the
        // window began with it, otherwise still Missing with an empty path.
        QCOMPARE(after, before);
        QCOMPARE(w.text1()->text(), QStringLiteral("SoundFont illisible, non chargée : ") + media::displayedPath(path));
        QCOMPARE(w.colour(), red);
        QCOMPARE(w.media.soundFontSearch().path, startsWithOne ? smallSoundFont : QString());
        QCOMPARE(savedSoundFont(), QStringLiteral("/avant/celle-ci.sf2"));
        return;
    }
    QCOMPARE(after, media::SoundFontState::Loaded);
    QCOMPARE(w.text1()->text(), QStringLiteral("SoundFont chargée : ") + media::displayedPath(path));
    QCOMPARE(w.colour(), blue);
    QCOMPARE(w.media.soundFontSearch().path, path);
    // Kept by its bytes, for the next starts, where it is the one looked for.
    QCOMPARE(media::pathBytes(savedSoundFont()), file);
    // The variable ranks above the saved setting, so it must be unset for this search to stand for
    // a plain next start.
    qunsetenv("MIDIWAV_SOUNDFONT");
    const media::SoundFontSearch next = findWindowSoundFont(QString());
    QCOMPARE(next.path, path);
    QCOMPARE(next.namedBy, media::SoundFontChooser::Setting);
}

// Each row is a "piano.sf2" that is not a usable SoundFont. The name is always right, so what
// differs is the kind of file behind it, with 0 meaning that nothing is wrong with the file as
// such.
void Form1DropsTest::whatTheWindowTakesAsASoundFont_data()
{
    QTest::addColumn<QString>("made"); // what "piano.sf2" is: "folder", "fifo", "junk", or a link to that path
    QTest::addColumn<int>("error"); // what the rule of every SoundFont says of it

    QTest::newRow("a folder") << "folder" << EISDIR;
    QTest::newRow("a FIFO, which would wait for a writer") << "fifo" << media::notRegularFile;
    QTest::newRow("a device, which never ends") << "/dev/zero" << media::notRegularFile;
    // A regular file that no one may read, the superuser included.
    QTest::newRow("a file that cannot be read") << "/proc/sys/vm/drop_caches" << EACCES;
    QTest::newRow("a link to nothing") << "/nulle/part.sf2" << ENOENT;
    // The file's content is the synthesiser's to judge, after the drop.
    QTest::newRow("a readable file, not a SoundFont") << "junk" << 0;
}

void Form1DropsTest::whatTheWindowTakesAsASoundFont()
{
    // "folder", "fifo" and "junk" are made in place; another value is a path that piano.sf2 links
    // to, which reaches a device or a /proc file without having to create one.
    QFETCH(QString, made);
    QFETCH(int, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("piano.sf2"));
    const QByteArray file = QFile::encodeName(path);
    if (made == QLatin1String("folder"))
        QCOMPARE(::mkdir(file.constData(), 0700), 0);
    else if (made == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(file.constData(), 0600), 0);
    else if (made == QLatin1String("junk"))
        makeFile(file, "RIFF, mais pas une SoundFont");
    else
        QCOMPARE(::symlink(QFile::encodeName(made).constData(), file.constData()), 0);
    // --convert and the search refuse it for that reason, or take it.
    QCOMPARE(media::soundFontFileError(path), error);

    SoundFontWindow w(m_program, QString());
    QCOMPARE(w.settled(), media::SoundFontState::Missing);
    const QString problem = w.text1()->text();
    const Dropped dropped = dragAndDrop(w.h.find("Frame4"), {urlOf(path)});
    // What is a file is taken, and the window says why it is not loaded.
    const bool taken = error == 0 || error == EACCES;
    QCOMPARE(dropped.entered, taken);
    QCOMPARE(dropped.dropped, taken);
    QCOMPARE(w.settled(), media::SoundFontState::Missing);
    QCOMPARE(w.media.soundFontSearch().path, QString());
    QCOMPARE(w.text1()->text(), taken ? QStringLiteral("SoundFont illisible, non chargée : ") + path : problem);
    QCOMPARE(savedSoundFont(), QString());
}

void Form1DropsTest::soundFontKindsDropped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "sf3": an SF3 made from a tiny SF2; "dls": a DLS file's start; "sf2"

    QTest::newRow("an SF3") << "piano.sf3"
                            << "sf3";
    QTest::newRow("an SF3, in capitals") << "PIANO.SF3"
                                         << "sf3";
    QTest::newRow("a DLS file") << "gm.dls"
                                << "dls";
    QTest::newRow("a DLS file, in capitals") << "GM.DLS"
                                             << "dls";
    // The content is a good SF2, the same tiny one the SF3 is made from, so only the extension can
    // cause the refusal.
    QTest::newRow("a SoundFont of another name") << "piano.sfz"
                                                 << "sf2";
}

// An SF3 dropped loads; a DLS dropped is taken, and the window says why it
// is refused, as it does when it starts with one.
void Form1DropsTest::soundFontKindsDropped()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const miditest::Bytes tiny = miditest::tinySoundFont(0, 0);
    // The DLS start is 12 bytes: "RIFF", a little-endian size of 4, and "DLS ", which those 4
    // bytes count. The length is passed because the zero bytes would otherwise end the string, and
    // the literal is split because the D would be read as another hex digit of \x00.
    if (kind == QLatin1String("sf3"))
        QVERIFY(QFile::copy(m_sf3, path));
    else if (kind == QLatin1String("dls"))
        makeFile(QFile::encodeName(path),
                 QByteArray("RIFF\x04\x00\x00\x00"
                            "DLS ",
                            12));
    else
        makeFile(QFile::encodeName(path),
                 QByteArray(reinterpret_cast<const char *>(tiny.data()), qsizetype(tiny.size())));
    const QString refusal =
        QStringLiteral(" (fichier DLS, non pris en charge ; seules les SoundFonts SF2 et SF3 se chargent)");

    SoundFontWindow w(m_program, QString());
    QCOMPARE(w.settled(), media::SoundFontState::Missing);
    const QString problem = w.text1()->text();
    const Dropped dropped = dragAndDrop(w.h.find("Frame4"), {urlOf(path)});
    // Refused as the drag enters, so no load starts and there is nothing to wait for.
    if (kind == QLatin1String("sf2")) {
        QVERIFY(!dropped.entered);
        QCOMPARE(w.text1()->text(), problem);
        return;
    }
    QVERIFY(dropped.dropped);
    if (kind == QLatin1String("sf3")) {
        QCOMPARE(w.settled(), media::SoundFontState::Loaded);
        QCOMPARE(w.text1()->text(), QStringLiteral("SoundFont chargée : ") + path);
        QCOMPARE(w.colour(), blue);
        QCOMPARE(w.media.soundFontSearch().path, path);
        QCOMPARE(savedSoundFont(), path);
        return;
    }
    QCOMPARE(w.settled(), media::SoundFontState::Missing);
    QCOMPARE(w.text1()->text(), QStringLiteral("SoundFont illisible, non chargée : ") + path + refusal);
    QCOMPARE(w.colour(), red);
    QCOMPARE(savedSoundFont(), QString());

    // The same DLS file, now named at the start. The state is Unusable because the search did find
    // a file, whereas the failed drop above fell back to Missing; the message also says that
    // conversion is impossible.
    SoundFontWindow named(m_program, path);
    QCOMPARE(named.settled(), media::SoundFontState::Unusable);
    QCOMPARE(named.text1()->text(), QStringLiteral("SoundFont illisible, conversion impossible : ") + path + refusal);
    QCOMPARE(named.colour(), red);
}

// The drop during the run is accepted as a drop, so that the window can say why it does not load
// the file. The SoundFont in use and the setting must stay as they were.
void Form1DropsTest::soundFontDroppedDuringARunIsRefused()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.mid"));
    makeFile(QFile::encodeName(source));
    const QString other = dir.filePath(QStringLiteral("autre.sf2"));
    QVERIFY(QFile::link(smallSoundFont, other));

    SoundFontWindow w(m_program, smallSoundFont);
    QCOMPARE(w.settled(), media::SoundFontState::Loaded);
    // The MIDI file is empty, so the fake player has to be told its length before the run starts.
    w.h.mmControl1.setLength(source, 2'000);
    w.h.form.selectFiles({source});
    QTest::mouseClick(w.h.find("SSCommand3"), Qt::LeftButton);
    QVERIFY(w.h.form.conversion().runUnderWay());
    QVERIFY(w.h.mmControl1.isPlaying());

    QVERIFY(dragAndDrop(w.h.find("Frame4"), {urlOf(other)}).dropped);
    QCOMPARE(w.text1()->text(), QStringLiteral("Conversion en cours, SoundFont non chargée : ") + other);
    QCOMPARE(w.colour(), red);
    // Read without settled(), since a refused file starts no load to wait for.
    QCOMPARE(w.media.soundFontState(), media::SoundFontState::Loaded);
    QCOMPARE(w.media.soundFontSearch().path, smallSoundFont);
    QCOMPARE(savedSoundFont(), QString());

    // The run ends, after its half-second pause on the hand-driven clock; then
    // the same drop loads it.
    QTimer clockDriver;
    // With a zero interval the timer fires on each pass of the event loop, moving the harness's
    // clock 100 ms at a time, so five ticks cover the half-second pause.
    connect(&clockDriver, &QTimer::timeout, this, [&w] { w.h.clock.advance(std::chrono::milliseconds(100)); });
    clockDriver.start(0);
    // The pause is waited out inside this call, where events are processed and the timer can fire.
    // That is why the timer is started before it and stopped right after, and the run is already
    // over on return.
    w.h.mmControl1.emitDone();
    clockDriver.stop();
    QVERIFY(!w.h.form.conversion().runUnderWay());
    QVERIFY(w.text1()->text().startsWith(QStringLiteral("Travail terminé")));
    QVERIFY(dragAndDrop(w.h.find("Frame4"), {urlOf(other)}).dropped);
    QCOMPARE(w.settled(), media::SoundFontState::Loaded);
    QCOMPARE(w.media.soundFontSearch().path, other);
    QCOMPARE(w.text1()->text(), QStringLiteral("SoundFont chargée : ") + other);
    QCOMPARE(savedSoundFont(), other);
}

// A missing SoundFont outranks news of the selection: the list goes on changing underneath, but
// Text1 keeps the problem until a SoundFont loads.
void Form1DropsTest::soundFontProblemStandsUntilSolved()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.mid"));
    makeFile(QFile::encodeName(source));

    SoundFontWindow w(m_program, QString());
    QCOMPARE(w.settled(), media::SoundFontState::Missing);
    const QString problem =
        QStringLiteral("Aucune SoundFont trouvée, conversion impossible. Cherchée dans : /nulle/part.sf2");
    QCOMPARE(w.text1()->text(), problem);

    // Neither the files given nor those picked, dropped or let go hide it.
    w.h.form.selectFiles({source});
    QCOMPARE(w.h.find<QListWidget>("List1")->count(), 1);
    QCOMPARE(w.text1()->text(), problem);
    QCOMPARE(w.colour(), red);
    QVERIFY(dragAndDrop(w.h.find<QListWidget>("List1")->viewport(), {urlOf(source)}).dropped);
    // The same file is added a second time: the list does not merge duplicates.
    QCOMPARE(w.h.find<QListWidget>("List1")->count(), 2);
    QCOMPARE(w.text1()->text(), problem);
    QTest::mouseClick(w.h.find("SSCommand2"), Qt::LeftButton);
    QCOMPARE(w.text1()->text(), problem);
    QCOMPARE(w.colour(), red);
    // "Convertir" refuses, saying so.
    w.h.form.selectFiles({source});
    QTest::mouseClick(w.h.find("SSCommand3"), Qt::LeftButton);
    QVERIFY(!w.h.form.conversion().runUnderWay());
    QCOMPARE(w.text1()->text(), problem);

    // Solved by a SoundFont dropped: the selection's news shows again.
    QVERIFY(dragAndDrop(w.h.find("Frame2"), {urlOf(smallSoundFont)}).dropped);
    QCOMPARE(w.settled(), media::SoundFontState::Loaded);
    QCOMPARE(w.text1()->text(), QStringLiteral("SoundFont chargée : ") + smallSoundFont);
    w.h.form.selectFiles({source});
    // The count is 2 because the click on SSCommand2 emptied the list. The file chosen before the
    // refused conversion was the first entry since then, and this one is the second.
    QCOMPARE(w.text1()->text(), QStringLiteral("Nombre de fichiers sélectionnés: 2"));
    QCOMPARE(w.colour(), blue);
}

void Form1DropsTest::soundFontNotKeptIsSaid()
{
    // The settings' folder cannot be made: a file stands in its place.
    const QString folder = QDir(m_configHome).filePath(QStringLiteral("midiwav"));
    // An earlier test may have left this folder behind. The removal also succeeds when there is
    // none, so this test can run alone.
    QVERIFY(QDir(folder).removeRecursively());
    makeFile(QFile::encodeName(folder));

    SoundFontWindow w(m_program, QString());
    QCOMPARE(w.settled(), media::SoundFontState::Missing);
    QVERIFY(dragAndDrop(w.h.find("Frame4"), {urlOf(smallSoundFont)}).dropped);
    QCOMPARE(w.settled(), media::SoundFontState::Loaded);
    // Failing to save does not undo the load: the SoundFont is in use and the line stays blue, but
    // it warns that the next start will not find it.
    QCOMPARE(w.text1()->text(),
             QStringLiteral("SoundFont chargée, mais non gardée pour les prochains démarrages : ") + smallSoundFont);
    QCOMPARE(w.colour(), blue);
    QCOMPARE(savedSoundFont(), QString());

    // Takes the obstacle away so that the settings can be written again; the next test needs
    // saveSoundFont() to succeed.
    QVERIFY(QFile::remove(folder));
}

void Form1DropsTest::keptSoundFontComesAfterTheOptionAndTheVariable()
{
    QTemporaryDir dir;
    const QString option = dir.filePath(QStringLiteral("option.sf2"));
    const QString variable = dir.filePath(QStringLiteral("variable.sf2"));
    // The literal is split after \xe9 because the e that follows is a hex digit and would be read
    // as part of the escape.
    const QString kept = media::pathFromBytes(QFile::encodeName(dir.path()) + "/gard\xe9" + "e.sf2");
    // Empty files will do: the search only needs files it can read and does not look at their
    // content.
    for (const QString &path : {option, variable, kept})
        makeFile(media::pathBytes(path));
    QVERIFY(saveSoundFont(kept));
    QCOMPARE(savedSoundFont(), kept);

    // The SoundFont kept stays saved throughout, and each case drops the strongest choice of the
    // one before. The first has the option, the variable and the setting together, the last the
    // setting alone.
    const struct {
        const char *name;
        QString option;
        QByteArray variable;
        QString expected;
        media::SoundFontChooser chooser;
    } cases[] = {
        {"--soundfont first", option, QFile::encodeName(variable), option, media::SoundFontChooser::Option},
        {"then MIDIWAV_SOUNDFONT", QString(), QFile::encodeName(variable), variable, media::SoundFontChooser::Variable},
        {"then the one kept", QString(), QByteArray(), kept, media::SoundFontChooser::Setting},
    };
    for (const auto &c : cases) {
        if (c.variable.isEmpty())
            qunsetenv("MIDIWAV_SOUNDFONT");
        else
            qputenv("MIDIWAV_SOUNDFONT", c.variable);
        const media::SoundFontSearch found = findWindowSoundFont(c.option);
        QVERIFY2(found.named, c.name);
        QCOMPARE(found.path, c.expected);
        QCOMPARE(found.namedBy, c.chooser);
    }
    qunsetenv("MIDIWAV_SOUNDFONT");

    // The one kept gone: it is told, never replaced by another.
    QCOMPARE(::unlink(media::pathBytes(kept).constData()), 0);
    // The path comes back empty, yet the search still knows which file was wanted and that it came
    // from the setting, so the message can name it and say that it was dropped on the window.
    const media::SoundFontSearch gone = findWindowSoundFont(QString());
    QCOMPARE(gone.path, QString());
    QCOMPARE(soundFontProblem(media::SoundFontState::Missing, gone),
             QStringLiteral("SoundFont introuvable, conversion impossible : ") + media::displayedPath(kept)
                 + QStringLiteral(" (déposée sur la fenêtre)"));
}

// The scratch folders are declared before the application and the test, so they are removed only
// after both are gone.
int main(int argc, char *argv[])
{
    // Before anything reads the settings' place.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    qunsetenv("MIDIWAV_SOUNDFONT");
    // sf3convert is started before any thread of the test's runs, as
    // ThreadSanitizer needs.
    QTemporaryDir fixtures;
    const QString sf3 = fixtures.filePath(QStringLiteral("tiny.sf3"));
    // The SF3 is converted from a tiny SF2 written beside it. If that fails, the program ends with
    // 1 before a single test has run.
    if (!miditest::writeSf3(miditest::tinySoundFont(0, 0),
                            QFile::encodeName(fixtures.filePath("tiny.sf2")).toStdString(),
                            QFile::encodeName(sf3).toStdString()))
        return 1;
    QApplication app(argc, argv);
    Form1DropsTest test(configHome.path(), sf3);
    return QTest::qExec(&test, argc, argv);
}

#include "form1_drops_test.moc"
