// The main window's start-up, its status line and pointer, the volume-control
// button and the opening and closing of the secondary windows.
#include "conversion/programdirectories.h"
#include "conversion/programfolders.h"
#include "mainwindow/soundfontproblem.h"
#include "media/files/systemreason.h"
#include "tests/mainwindow/form1harness.h"
#include "tests/support/centring.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

// The colour setStatus gives to message number 4, as statusLineConvention checks. Tests that
// expect an error or a warning compare statusColour with it.
const QColor red(128, 0, 0);
const QString title = QStringLiteral("Conversion de fichiers Midi en Wav");

// Gives one character per radio button, Option1 first: 'x' when checked, '.' when not. "x.x..x.."
// therefore means that Option1, Option3 and Option6 are chosen, and one comparison covers all
// eight buttons.
QString chosenOptions(Form1Harness &h)
{
    QString result;
    for (int number = 1; number <= 8; ++number) {
        const QByteArray name = "Option" + QByteArray::number(number);
        result += h.find<QRadioButton>(name.constData())->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
    }
    return result;
}

// Same notation for SSCommand1 to SSCommand9. "xxxx.xx.x" means that only SSCommand5 and
// SSCommand8 are disabled. isEnabled also answers false for a button inside a disabled parent, so
// the state of the containers counts too.
QString enabledButtons(Form1Harness &h)
{
    QString result;
    for (int number = 1; number <= 9; ++number) {
        const QByteArray name = "SSCommand" + QByteArray::number(number);
        result += h.find(name.constData())->isEnabled() ? QLatin1Char('x') : QLatin1Char('.');
    }
    return result;
}

// Reads the colour from the line's own palette, so a test sees what setStatus left there and not
// what is painted.
QColor statusColour(Form1Harness &h)
{
    return h.find("Text1")->palette().color(QPalette::Text);
}

// The top-level windows of one kind that are still alive and not on their way out.
QList<QWidget *> windowsNamed(const QString &name)
{
    QList<QWidget *> result;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The visibility test leaves out a window that has been closed but still waits for its
        // deferred deletion. windowsAlive is the count that includes it.
        if (widget->objectName() == name && widget->isVisible())
            result << widget;
    }
    return result;
}

// Counts hidden windows as well, so a result of 0 proves that a window was destroyed, or never
// created, and not merely closed.
int windowsAlive(const QString &name)
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += widget->objectName() == name;
    return count;
}

// Records every window of the given names that is shown.
class ShowSpy : public QObject {
public:
    // A filter on the application object sees the events of the widgets before they do, so windows
    // created after the spy are caught too, without knowing them in advance.
    explicit ShowSpy(QStringList names)
        : m_names(std::move(names))
    {
        qApp->installEventFilter(this);
    }
    // Recording stops with the spy. Only what is shown between its construction and its
    // destruction gets into the list.
    ~ShowSpy() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The name is compared at the moment of showing, so a window must have its object name by
        // then to be recorded. A window shown twice is listed twice.
        if (event->type() == QEvent::Show && m_names.contains(watched->objectName()))
            shown << watched->objectName();
        // Returning false passes the event on. Returning true would swallow it and change the
        // behaviour under test.
        return false;
    }

private:
    QStringList m_names;
};

// A stand-in volume control: a script that writes its name and arguments to a
// file; a broken one names an interpreter that does not exist.
void writeStandIn(const QString &directory, const QString &program, const QString &mark, bool broken = false)
{
    // The file takes the bare program name, because the button's search through PATH goes by that
    // name.
    QFile script(directory + QLatin1Char('/') + program);
    // A failed check here is recorded as a test failure but leaves only this helper, not the test
    // that called it.
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The shell joins the arguments in $* with spaces. Started without arguments, "pavucontrol"
    // writes "pavucontrol " with a trailing space, and gnome-control-center given "sound" writes
    // "gnome-control-center sound".
    script.write(QByteArray(broken ? "#!/nonexistent/sh" : "#!/bin/sh") + "\necho \"" + program.toUtf8() + " $*\" > '"
                 + mark.toUtf8() + "'\n");
    // Closing writes out the buffered text. It must also come before the launch, since Linux
    // refuses to execute a file that is still open for writing.
    script.close();
    // The execute permission is what makes the script count as a program. The broken one gets it
    // too, so that it is found and fails only when started.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. Tests that need the window build their own Form1Harness, so texts, lists and recorded
// device calls do not carry over from one to the next.
class Form1StartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programDirectoriesFromReportedPath_data();
    void programDirectoriesFromReportedPath();
    void normalStart();
    void programFoldersOfABuildTreeOrAnInstall_data();
    void programFoldersOfABuildTreeOrAnInstall();
    void filesGivenToTheProgramAreSelected_data();
    void filesGivenToTheProgramAreSelected();
    void existingOutputFolderIsLeftAsItIs();
    void startWithoutSeparator();
    void soundFontProblems_data();
    void soundFontProblems();
    void statusLineConvention();
    void typedStatusTextTakesTheColourAndIsReplaced();
    void effaceinfosClearsOnlyTheLabels();
    void pointerStates();
    void buttonsReachTheConversion();
    void volumeControlButton_data();
    void volumeControlButton();
    void secondaryWindowsOpenOnceAndCentred();
    void quitterClosesEverythingWithoutShowing();
    void secondaryWindowsCloseWithTheMainWindow_data();
    void secondaryWindowsCloseWithTheMainWindow();
};

void Form1StartupTest::initTestCase()
{
    // Quitting closes every window; the test goes on.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The expected chemin is the reported path with a slash added, and chsamp is the part of the
// reported path up to and including its last slash. Without a slash there is nothing to cut: found
// is false, chemin stays as reported and chsamp is empty.
void Form1StartupTest::programDirectoriesFromReportedPath_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<QString>("chsamp");

    // The last slash stands before "bin", so chsamp is "/opt/midiwav/", the parent folder with its
    // slash.
    QTest::newRow("installed") << "/opt/midiwav/bin" << true << "/opt/midiwav/bin/"
                               << "/opt/midiwav/";
    QTest::newRow("one level") << "/bin" << true << "/bin/"
                               << "/";
    // The slash is added without looking whether one is there, hence "//". The last slash of "/"
    // is also its first character, so chsamp is "/".
    QTest::newRow("root") << "/" << true << "//"
                          << "/";
    // Only slashes separate: the space and the dot stay inside their folder names.
    QTest::newRow("spaces and dots") << "/home/a b/x.y" << true << "/home/a b/x.y/"
                                     << "/home/a b/";
    QTest::newRow("no separator") << "midiwav" << false << "midiwav"
                                  << "";
    QTest::newRow("empty") << "" << false << ""
                           << "";
}

void Form1StartupTest::programDirectoriesFromReportedPath()
{
    QFETCH(QString, reported);
    QFETCH(bool, found);
    QFETCH(QString, chemin);
    QFETCH(QString, chsamp);

    const ProgramDirectories directories = programDirectories(reported);
    QCOMPARE(directories.found, found);
    QCOMPARE(directories.chemin, chemin);
    QCOMPARE(directories.chsamp, chsamp);
}

// Three choices are crossed here. EchWav lies directly below the prefix or in share/midiwav, which
// settles chsamp and the place of Lisez.moi. The program folder is writable or not, which settles
// whether chemin stays in bin. The user has a music folder or not, which settles where chemin goes
// otherwise.
void Form1StartupTest::programFoldersOfABuildTreeOrAnInstall_data()
{
    QTest::addColumn<QString>("layout"); // the folder holding EchWav, below the prefix
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("music");
    QTest::addColumn<QString>("chemin"); // below the prefix, or "user:" the user's folders
    QTest::addColumn<QString>("chsamp");
    QTest::addColumn<QString>("readMe");
    QTest::newRow("build tree") << "" << true << true << "bin/"
                                << ""
                                << "bin/Lisez.moi";
    // Losing write access moves chemin alone. The samples and Lisez.moi are only read, so they
    // stay where they are.
    QTest::newRow("build tree, folder not writable") << "" << false << true << "user:music/midiwav/"
                                                     << ""
                                                     << "bin/Lisez.moi";
    QTest::newRow("installed, writable") << "share/midiwav/" << true << true << "bin/"
                                         << "share/midiwav/"
                                         << "share/midiwav/Lisez.moi";
    QTest::newRow("installed, music folder") << "share/midiwav/" << false << true << "user:music/midiwav/"
                                             << "share/midiwav/"
                                             << "share/midiwav/Lisez.moi";
    // Without a music folder the data folder takes its place, again with midiwav/ below it.
    QTest::newRow("installed, no music folder") << "share/midiwav/" << false << false << "user:data/midiwav/"
                                                << "share/midiwav/"
                                                << "share/midiwav/Lisez.moi";
}

// Builds the layout of the row on disk, with an empty EchWav folder as the mark to be found, and
// compares the folders returned with paths below the two scratch folders.
void Form1StartupTest::programFoldersOfABuildTreeOrAnInstall()
{
    QFETCH(QString, layout);
    QFETCH(bool, writable);
    QFETCH(bool, music);
    QFETCH(QString, chemin);
    QFETCH(QString, chsamp);
    QFETCH(QString, readMe);
    QTemporaryDir prefix;
    QTemporaryDir home;
    // The prefix ends with a slash so that the pieces can simply be joined. An empty layout then
    // gives EchWav directly below the prefix.
    const QString root = prefix.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(root + QStringLiteral("bin")));
    QVERIFY(QDir().mkpath(root + layout + QStringLiteral("EchWav")));
    // An empty first path stands for a user without a music folder. Neither folder is created
    // here, so the choice is made on the paths given and not on what exists.
    const UserFolders user{music ? home.path() + QStringLiteral("/music") : QString(),
                           home.path() + QStringLiteral("/data")};

    // The program folder is passed without a trailing slash. Whether it is writable is passed as a
    // value, so the test needs no change of permissions and gives the same result for an
    // administrator.
    const ProgramFolders folders = programFolders(root + QStringLiteral("bin"), writable, user);
    QVERIFY(folders.directories.found);
    // mid(5) drops the five characters of "user:". For example "user:music/midiwav/" becomes the
    // scratch home followed by "/music/midiwav/", while "bin/" is put after the prefix.
    const QString expectedChemin =
        chemin.startsWith(QStringLiteral("user:")) ? home.path() + QLatin1Char('/') + chemin.mid(5) : root + chemin;
    QCOMPARE(folders.directories.chemin, expectedChemin);
    QCOMPARE(folders.directories.chsamp, root + chsamp);
    QCOMPARE(folders.readMe, root + readMe);
}

// Names that cannot be read are left out and the others are still selected. The message then names
// the first one refused with its reason and counts the rest, in place of the number of files
// selected.
void Form1StartupTest::filesGivenToTheProgramAreSelected_data()
{
    QTest::addColumn<QStringList>("given"); // relative to a scratch folder
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("status"); // "ENOENT" and "EISDIR" stand for the system's words
    QTest::addColumn<bool>("inRed");

    QTest::newRow("files") << QStringList{"a.mid", "b é.kar"} << QStringList{"a.mid", "b é.kar"}
                           << "Nombre de fichiers sélectionnés: 2" << false;
    QTest::newRow("a missing one") << QStringList{"a.mid", "absent.mid", "b é.kar"} << QStringList{"a.mid", "b é.kar"}
                                   << "Fichier refusé : absent.mid (ENOENT)" << true;
    // Two names are refused, absent.mid and dossier/. The first is named, which leaves one: "et 1
    // autre", in the singular.
    QTest::newRow("a missing one and a folder")
        << QStringList{"a.mid", "absent.mid", "dossier/"} << QStringList{"a.mid"}
        << "Fichier refusé : absent.mid (ENOENT), et 1 autre" << true;
    // The name appears as it was given, with its trailing slash.
    QTest::newRow("a folder alone") << QStringList{"dossier/"} << QStringList{} << "Fichier refusé : dossier/ (EISDIR)"
                                    << true;
    // Three names are refused and one is named, so two remain and the plural "autres" is used. The
    // good file after them is still selected.
    QTest::newRow("three refused") << QStringList{"dossier", "x.mid", "y.mid", "a.mid"} << QStringList{"a.mid"}
                                   << "Fichier refusé : dossier (EISDIR), et 2 autres" << true;
}

// Gives the names as a command line would, relative to the current folder, and expects absolute
// paths in the list.
void Form1StartupTest::filesGivenToTheProgramAreSelected()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, selected);
    QFETCH(QString, status);
    QFETCH(bool, inRed);

    QTemporaryDir directory;
    for (const QString &name : {QStringLiteral("a.mid"), QStringLiteral("b é.kar")}) {
        QFile file(directory.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("dossier")));
    Form1Harness h;
    // The start-up comes before the selection because it writes its own message in the status
    // line, which the selection must replace.
    h.form.load(directory.path());
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process. It is changed for this one call and put
    // back before the checks, so a failed check cannot leave the next test in a deleted folder.
    QDir::setCurrent(directory.path());
    h.form.selectFiles(given);
    QDir::setCurrent(previous);

    auto *list1 = h.find<QListWidget>("List1");
    QStringList listed;
    for (int i = 0; i < list1->count(); ++i)
        listed << list1->item(i)->text();
    QStringList expected;
    for (const QString &name : selected)
        expected << directory.filePath(name);
    QCOMPARE(listed, expected);
    // The wording for an error code comes from the system, so it is fetched at run time. A row
    // without the placeholder passes through unchanged.
    status.replace(QStringLiteral("ENOENT"), media::systemReason(ENOENT));
    status.replace(QStringLiteral("EISDIR"), media::systemReason(EISDIR));
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), status);
    // The blue is the colour of message number 1, used when every name given was accepted.
    QCOMPARE(statusColour(h), inRed ? red : QColor(0, 0, 128));
    // Holds in each row, also when the only name was refused and the list is empty.
    QVERIFY(h.find("SSCommand3")->isEnabled());
}

// Starts the window in a program folder two levels below a scratch root, so that chemin and chsamp
// differ and both can be checked. The window is never shown, which makes the checks independent of
// the event loop.
void Form1StartupTest::normalStart()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.path() + QStringLiteral("/Outils/Conv");
    QVERIFY(QDir().mkpath(program));

    Form1Harness h;
    // Marks left in the labels, so that the empty texts found below prove that load cleared them.
    h.find<QWidget>("Label2")->setProperty("text", QStringLiteral("x"));
    h.find<QWidget>("Label5")->setProperty("text", QStringLiteral("y"));
    h.form.load(program);

    QCOMPARE(h.form.conversion().variables().chemin, program + QStringLiteral("/"));
    QCOMPARE(h.form.conversion().variables().chsamp, root.path() + QStringLiteral("/Outils/"));
    QCOMPARE(h.form.windowTitle(), title + QStringLiteral(" dans ") + program + QStringLiteral("/Wav"));
    QCOMPARE(h.form.conversion().variables().filtre, QStringLiteral("*.mid;*.rmi;*.mff;*.midi;*.kar"));
    QCOMPARE(chosenOptions(h), QStringLiteral("x.x..x.."));
    // Only the program folder was created above, so a Wav folder found here was made by load.
    QVERIFY(QFileInfo(program + QStringLiteral("/Wav")).isDir());
    QCOMPARE(enabledButtons(h), QStringLiteral("xxxx.xx.x"));
    // The window has not been shown, so isVisible would be false in any case. isVisibleTo tells
    // whether the button would appear along with the window.
    QVERIFY(h.find("SSCommand9")->isVisibleTo(&h.form));

    QCOMPARE(h.find<QLabel>("Label2")->text(), QString());
    QCOMPARE(h.find<QLabel>("Label3")->text(), QString());
    QCOMPARE(h.find<QLabel>("Label5")->text(), QString());
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("Désactivez le microphone (bouton ci-contre)"));
    QCOMPARE(statusColour(h), red);

    // The whole list is compared, so an extra call or another order fails too. The second control
    // must not be touched by the start-up.
    QCOMPARE(h.mmControl1.calls(), QStringList({"Notify=false", "Wait=false"}));
    QVERIFY(h.mmControl2.calls().isEmpty());
    QCOMPARE(h.volume.calls(), QStringList({"midiOutSetVolume(1, 0x2D2D2D2D)"}));

    QVERIFY(isCentred(&h.form));
}

// A Wav folder left by an earlier run must be taken as it is: load may neither empty it, nor add
// to it, nor report it as an error.
void Form1StartupTest::existingOutputFolderIsLeftAsItIs()
{
    QTemporaryDir root;
    const QString program = root.path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(program + QStringLiteral("/Wav")));
    QFile earlier(program + QStringLiteral("/Wav/Song.wav"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("RIFF");
    earlier.close();

    Form1Harness h;
    h.form.load(program);

    // Comparing the complete listing shows both a lost file and an ordinary one added by the
    // start-up. The contents are read back afterwards, since a file could keep its name and still
    // have been truncated.
    QCOMPARE(QDir(program + QStringLiteral("/Wav")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"Song.wav"}));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("RIFF"));
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("Désactivez le microphone (bouton ci-contre)"));
}

// A path without a slash gives found = false, and load stops there: error message, empty chsamp,
// and no use of the devices or the disk.
void Form1StartupTest::startWithoutSeparator()
{
    Form1Harness h;
    // A value left in chsamp beforehand shows that the failed start empties it and does not just
    // leave it alone.
    h.form.conversion().variables().chsamp = QStringLiteral("left over/");
    h.form.load(QStringLiteral("midiwav"));

    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("Erreur programme. Impossible de continuer"));
    QCOMPARE(statusColour(h), red);
    QCOMPARE(h.form.conversion().variables().chsamp, QString());
    // Everything else keeps its layout state.
    QCOMPARE(h.form.windowTitle(), title);
    QCOMPARE(h.form.conversion().variables().filtre, QString());
    // No option is chosen and all nine buttons are enabled, unlike after a normal start: those
    // settings are made past the point where load gives up.
    QCOMPARE(chosenOptions(h), QStringLiteral("........"));
    QCOMPARE(enabledButtons(h), QStringLiteral("xxxxxxxxx"));
    QCOMPARE(h.find<QLabel>("Label3")->text(), QStringLiteral(" 99 : 99"));
    // With chemin left as "midiwav", adding "Wav" would give "midiwavWav" in the current folder.
    // Its absence shows that the output folder was not attempted.
    QVERIFY(!QFileInfo::exists(QStringLiteral("midiwavWav")));
    QVERIFY(h.mmControl1.calls().isEmpty());
    QVERIFY(h.volume.calls().isEmpty());
    // Centring does not depend on the program folder being found.
    QVERIFY(isCentred(&h.form));
}

// Missing reports the places looked at and Unusable reports the file found. For Missing, named
// selects between the usual folders and the one path chosen through MIDIWAV_SOUNDFONT. The state
// travels as an int and is cast back in the test.
void Form1StartupTest::soundFontProblems_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QStringList>("lookedAt");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const QStringList usual{"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/*.sf2"};
    QTest::newRow("none in the usual folder")
        << int(media::SoundFontState::Missing) << false << usual << QString()
        << "Aucune SoundFont trouvée, conversion impossible. Cherchée dans : /usr/share/sounds/sf2/default-GM.sf2, "
           "/usr/share/sounds/sf2/*.sf2";
    QTest::newRow("named and missing")
        << int(media::SoundFontState::Missing) << true << QStringList{"/x/chosen.sf2"} << QString()
        << "SoundFont introuvable, conversion impossible : /x/chosen.sf2 (MIDIWAV_SOUNDFONT)";
    QTest::newRow("unusable") << int(media::SoundFontState::Unusable) << true << QStringList{"/x/notes.sf2"}
                              << "/x/notes.sf2"
                              << "SoundFont illisible, conversion impossible : /x/notes.sf2";
    // Loading is not a problem yet: the text is empty, as for Loaded, although the outcome is
    // still open.
    QTest::newRow("loading") << int(media::SoundFontState::Loading) << false << usual << usual.first() << QString();
    QTest::newRow("loaded") << int(media::SoundFontState::Loaded) << true << QStringList{"/x/good.sf2"} << "/x/good.sf2"
                            << QString();
}

// Calls the function directly, without a window. An empty result means that nothing stands in the
// way of a conversion, so callers can test the text itself.
void Form1StartupTest::soundFontProblems()
{
    QFETCH(int, state);
    QFETCH(bool, named);
    QFETCH(QStringList, lookedAt);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    media::SoundFontSearch search;
    search.path = path;
    search.lookedAt = lookedAt;
    search.named = named;
    QCOMPARE(soundFontProblem(media::SoundFontState(state), search), expected);
}

void Form1StartupTest::statusLineConvention()
{
    Form1Harness h;
    auto *text1 = h.find<QLineEdit>("Text1");
    // Before the first message the line has the application's ordinary text colour, so the colours
    // below come from setStatus.
    const QColor before = statusColour(h);
    QCOMPARE(before, QApplication::palette(text1).color(QPalette::Text));

    // The number given to setStatus picks the colour: 1 is dark blue, 3 is teal and 4 is dark red.
    const struct {
        int number;
        QColor colour;
    } colours[] = {{1, QColor(0, 0, 128)}, {3, QColor(0, 128, 128)}, {4, QColor(128, 0, 0)}};
    for (const auto &c : colours) {
        h.form.setStatus(QStringLiteral("Message %1").arg(c.number), c.number);
        QCOMPARE(text1->text(), QStringLiteral("Message %1").arg(c.number));
        QCOMPARE(statusColour(h), c.colour);
    }

    // An emptied line keeps the colour of the previous message.
    h.form.setStatus(QStringLiteral("Lecture du fichier ci-dessus en cours"), 3);
    // Removing the text does not reset the palette. The following test relies on this when text is
    // typed into the emptied line.
    h.form.clearStatusText();
    QCOMPARE(text1->text(), QString());
    QCOMPARE(statusColour(h), QColor(0, 128, 128));

    // A long message shows from its beginning.
    const QString longMessage = QStringLiteral("Travail terminé. Résultat en ") + QString(200, QLatin1Char('x'));
    h.form.setStatus(longMessage, 1);
    QCOMPARE(text1->text(), longMessage);
    // A line edit scrolls to keep its cursor in view, and setting a text puts the cursor at the
    // end. With the cursor back at 0 the first words are visible.
    QCOMPARE(text1->cursorPosition(), 0);
}

void Form1StartupTest::typedStatusTextTakesTheColourAndIsReplaced()
{
    Form1Harness h;
    auto *text1 = h.find<QLineEdit>("Text1");
    h.form.show();
    // Typing goes to the active window, so the test waits until the window system has activated
    // it.
    QVERIFY(QTest::qWaitForWindowActive(&h.form));

    // The message sets the colour for number 1 and clearing leaves only that colour, so the typed
    // "abc" is alone in the line and must come out dark blue.
    h.form.setStatus(QStringLiteral("Nombre de fichiers sélectionnés: 2"), 1);
    h.form.clearStatusText();
    QTest::keyClicks(text1, QStringLiteral("abc"));
    QCOMPARE(text1->text(), QStringLiteral("abc"));
    QCOMPARE(statusColour(h), QColor(0, 0, 128));

    // Nothing reads the typed text: "Convertir" with an empty list goes on as usual.
    QTest::mouseClick(h.find("SSCommand3"), Qt::LeftButton);
    QCOMPARE(text1->text(), QStringLiteral("Aucun fichier n'est sélectionné"));
    QCOMPARE(statusColour(h), red);
}

// Fills everything the window can show about a file, then checks that effaceinfos empties the
// three labels and leaves the message, the slider and the list untouched.
void Form1StartupTest::effaceinfosClearsOnlyTheLabels()
{
    Form1Harness h;
    h.form.setLabel2(QStringLiteral("  Song.mid"));
    h.form.setLabel5(QStringLiteral("Durée = 02 : 05"));
    h.form.setLabel3(QStringLiteral(" 00 : 01"));
    h.form.setStatus(QStringLiteral("Lecture du fichier ci-dessus en cours"), 3);
    // The maximum is set before the value, because a slider holds its value within its range.
    h.form.setSliderMaximum(3);
    h.form.setSliderValue(2);
    h.find<QListWidget>("List1")->addItems({"/a/Song.mid", "/a/Other.mid"});

    conversion::effaceinfos(h.form);

    QCOMPARE(h.find<QLabel>("Label2")->text(), QString());
    QCOMPARE(h.find<QLabel>("Label5")->text(), QString());
    QCOMPARE(h.find<QLabel>("Label3")->text(), QString());
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("Lecture du fichier ci-dessus en cours"));
    QCOMPARE(h.find<QSlider>("Slider1")->maximum(), 3);
    QCOMPARE(h.find<QSlider>("Slider1")->value(), 2);
    QCOMPARE(h.form.listCount(), 2);
    QCOMPARE(h.form.listEntry(1), QStringLiteral("/a/Other.mid"));
}

// Each busy state is followed by 0, so the table also checks the way back. The order of the rows
// matters, since they all act on the same window.
void Form1StartupTest::pointerStates()
{
    Form1Harness h;
    QWidget *text1 = h.find("Text1");
    const struct {
        int state;
        Qt::CursorShape window;
        Qt::CursorShape statusLine;
    } states[] = {
        {13, Qt::BusyCursor, Qt::BusyCursor},
        {0, Qt::ArrowCursor, Qt::IBeamCursor},
        {11, Qt::WaitCursor, Qt::WaitCursor},
        {0, Qt::ArrowCursor, Qt::IBeamCursor},
    };
    for (const auto &s : states) {
        h.form.setPointer(s.state);
        QCOMPARE(h.form.cursor().shape(), s.window);
        // The status line has a text pointer of its own, which would hide the window's. The
        // pointer must be set on it as well for 11 and 13, and the text pointer must return with
        // 0.
        QCOMPARE(text1->cursor().shape(), s.statusLine);
        // Controls without a pointer of their own show the window's.
        QCOMPARE(h.find("Frame4")->cursor().shape(), s.window);
        QCOMPARE(h.find("SSCommand3")->cursor().shape(), s.window);
    }
}

// One session in a fixed order: each step starts from the button states and the list that the step
// before has left.
void Form1StartupTest::buttonsReachTheConversion()
{
    QTemporaryDir root;
    Form1Harness h;
    h.form.load(root.path());
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));

    // "Convertir" with nothing selected: the volume button goes, the red message comes.
    QTest::mouseClick(h.find("SSCommand3"), Qt::LeftButton);
    QVERIFY(h.find("SSCommand9")->isHidden());
    // The failed attempt leaves the button disabled. The click on a list entry below has to enable
    // it again, because one file remains selected.
    QVERIFY(!h.find("SSCommand3")->isEnabled());
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("Aucun fichier n'est sélectionné"));

    // A click on a selected entry removes it, through the browsing handlers.
    h.find<QListWidget>("List1")->addItems({"/a/One.mid", "/a/Two.mid"});
    auto *list1 = h.find<QListWidget>("List1");
    const QRect first = list1->visualItemRect(list1->item(0));
    // A list receives its mouse events on the viewport, and visualItemRect uses the viewport's
    // coordinates. A click sent to the list widget itself would miss the entry.
    QTest::mouseClick(list1->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(h.form.listCount(), 1);
    QCOMPARE(h.form.listEntry(0), QStringLiteral("/a/Two.mid"));
    QVERIFY(h.find("SSCommand3")->isEnabled());

    // "Abandon" with no run under way reports the interrupted run and empties the list.
    h.find("SSCommand5")->setEnabled(true);
    QTest::mouseClick(h.find("SSCommand5"), Qt::LeftButton);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(),
             QStringLiteral("Travail interrompu. Fichier wav incomplet sauvegardé"));
    QCOMPARE(h.form.listCount(), 0);
    QVERIFY(!h.find("SSCommand5")->isEnabled());
    QVERIFY(h.find("SSCommand8")->isEnabled());

    // Closing the window by its close box stops everything and restores the volumes.
    h.volume.clearCalls();
    h.form.close();
    QVERIFY(h.volume.calls().contains(QStringLiteral("midiOutSetVolume(1, 0xFFFFFFFF)")));
    QVERIFY(h.volume.calls().contains(QStringLiteral("waveOutSetVolume(0, 0xFFFFFFFF)")));
}

// The order of preference belongs to the program, not to the order of installation: the second row
// lists pwvucontrol first and still expects pavucontrol. An empty expectation means that nothing
// could be started.
void Form1StartupTest::volumeControlButton_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("pavucontrol") << QStringList{"pavucontrol"} << "pavucontrol ";
    QTest::newRow("pavucontrol before pwvucontrol") << QStringList{"pwvucontrol", "pavucontrol"} << "pavucontrol ";
    QTest::newRow("pwvucontrol") << QStringList{"pwvucontrol", "gnome-control-center"} << "pwvucontrol ";
    // The general settings program needs an argument to open on its sound page. The other two are
    // expected to get none.
    QTest::newRow("GNOME settings on its sound page")
        << QStringList{"gnome-control-center"} << "gnome-control-center sound";
    // One that will not start gives way to the next.
    QTest::newRow("pavucontrol broken, pwvucontrol") << QStringList{"pavucontrol!", "pwvucontrol"} << "pwvucontrol ";
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("one, broken") << QStringList{"pavucontrol!"} << QString();
}

// Clicks the button with a PATH that holds nothing but the row's scripts, then checks which one
// ran, or which message was given.
void Form1StartupTest::volumeControlButton()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);

    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString mark = bin.filePath(QStringLiteral("ran"));
    // "name!": found, but its interpreter is missing, so that it cannot start.
    for (const QString &program : installed)
        writeStandIn(bin.path(), program.chopped(program.endsWith(u'!') ? 1 : 0), mark, program.endsWith(u'!'));

    const QByteArray path = qgetenv("PATH");
    // The real volume controls of the machine cannot be found this way. The scripts still run,
    // since they name /bin/sh in full and echo is built into the shell.
    qputenv("PATH", bin.path().toLocal8Bit());
    Form1Harness h;
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    QTest::mouseClick(h.find("SSCommand9"), Qt::LeftButton);
    // The search is over once the click returns, so the original PATH can come back before the
    // checks.
    qputenv("PATH", path);

    // The button goes after one click, whether or not a program was started.
    QVERIFY(h.find("SSCommand9")->isHidden());
    if (expected.isEmpty()) {
        QVERIFY(!QFile::exists(mark));
        // Said in red, with what was tried.
        const QString said = installed.isEmpty()
            ? QStringLiteral("Aucun réglage du volume trouvé. Cherchés : pavucontrol, pwvucontrol, pavucontrol-qt, "
                             "mate-volume-control, gnome-control-center, systemsettings, xfce4-mixer")
            : QStringLiteral("Réglage du volume impossible à lancer : ") + bin.filePath(QStringLiteral("pavucontrol"));
        QCOMPARE(h.find<QLineEdit>("Text1")->text(), said);
        QCOMPARE(statusColour(h), red);
        QCOMPARE(h.find<QLineEdit>("Text1")->toolTip(), said);
        return;
    }
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QString());
    // The script runs in a process of its own, so its file appears some time after the click. The
    // shell creates the file before echo writes to it, hence the wait for a size above zero.
    QTRY_VERIFY(QFile::exists(mark) && QFileInfo(mark).size() > 0);
    QFile file(mark);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Both sides are trimmed: the file ends with a newline, and a program without arguments leaves
    // a trailing space.
    QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), expected.trimmed());
}

void Form1StartupTest::secondaryWindowsOpenOnceAndCentred()
{
    QTemporaryDir root;
    Form1Harness h;
    h.form.load(root.path());
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    // Centred with the frame it has been given once shown.
    QVERIFY(h.form.frameGeometry().size() != h.form.size());
    QVERIFY(isCentred(&h.form));

    // Both windows must obey the same rules, so one loop goes through them: SSCommand7 opens Form2
    // and SSCommand6 opens Form3.
    for (const char *button : {"SSCommand7", "SSCommand6"}) {
        const QString name =
            QLatin1String(button) == QLatin1String("SSCommand7") ? QStringLiteral("Form2") : QStringLiteral("Form3");
        QTest::mouseClick(h.find(button), Qt::LeftButton);
        QCOMPARE(windowsNamed(name).size(), 1);
        QWidget *first = windowsNamed(name).constFirst();
        // The window must not block the main one, whose buttons are clicked again while it is
        // open.
        QVERIFY(!first->isModal());
        QVERIFY(isCentred(first));

        // A second click shows the same window, where the user left it.
        first->move(10, 10);
        QTest::mouseClick(h.find(button), Qt::LeftButton);
        // Compares the pointer itself, so a new window of the same name would fail as well as a
        // second one.
        QCOMPARE(windowsNamed(name), QList<QWidget *>{first});
        QCOMPARE(first->pos(), QPoint(10, 10));

        // Its own button closes and destroys it; the next click loads it again, centred.
        QPointer<QWidget> closed = first;
        QTest::mouseClick(first->findChild<QWidget *>(QStringLiteral("Command1")), Qt::LeftButton);
        QTRY_VERIFY(closed.isNull());
        QTest::mouseClick(h.find(button), Qt::LeftButton);
        QCOMPARE(windowsNamed(name).size(), 1);
        QVERIFY(isCentred(windowsNamed(name).constFirst()));
    }
    // The main window's own click handlers are still in charge of the main window.
    QVERIFY(h.form.isVisible());
}

// Quitting with neither secondary window open must not create or flash one up on the way to
// closing it.
void Form1StartupTest::quitterClosesEverythingWithoutShowing()
{
    QTemporaryDir root;
    Form1Harness h;
    h.form.load(root.path());
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));

    // Installed after the main window is up and just before the click, so it covers the quitting
    // alone.
    ShowSpy spy({QStringLiteral("Form2"), QStringLiteral("Form3")});
    QTest::mouseClick(h.find("SSCommand4"), Qt::LeftButton);
    QVERIFY(!h.form.isVisible());
    // Carries out the pending deletions now. They normally wait for the event loop, and a window
    // still waiting would be counted by windowsAlive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(spy.shown, QStringList());
    QCOMPARE(windowsAlive(QStringLiteral("Form2")), 0);
    QCOMPARE(windowsAlive(QStringLiteral("Form3")), 0);
    QVERIFY(h.volume.calls().contains(QStringLiteral("midiOutSetVolume(1, 0xFFFFFFFF)")));
}

void Form1StartupTest::secondaryWindowsCloseWithTheMainWindow_data()
{
    QTest::addColumn<bool>("byQuitter");
    QTest::newRow("Quitter") << true;
    // As the close box of the title bar does.
    QTest::newRow("window closed") << false;
}

// Opens both secondary windows and leaves by either way out. They must end up destroyed and the
// volumes restored in both cases, so neither way may skip the cleaning up.
void Form1StartupTest::secondaryWindowsCloseWithTheMainWindow()
{
    QFETCH(bool, byQuitter);
    QTemporaryDir root;
    Form1Harness h;
    h.form.load(root.path());
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    QTest::mouseClick(h.find("SSCommand7"), Qt::LeftButton);
    QTest::mouseClick(h.find("SSCommand6"), Qt::LeftButton);
    QCOMPARE(windowsNamed(QStringLiteral("Form2")).size(), 1);
    QCOMPARE(windowsNamed(QStringLiteral("Form3")).size(), 1);

    if (byQuitter)
        QTest::mouseClick(h.find("SSCommand4"), Qt::LeftButton);
    else
        QVERIFY(h.form.close());
    QVERIFY(!h.form.isVisible());
    // windowsAlive also counts hidden windows, so hiding them would not be enough. The check is
    // repeated because the deletion may wait for the event loop.
    QTRY_COMPARE(windowsAlive(QStringLiteral("Form2")), 0);
    QTRY_COMPARE(windowsAlive(QStringLiteral("Form3")), 0);
    QVERIFY(h.volume.calls().contains(QStringLiteral("midiOutSetVolume(1, 0xFFFFFFFF)")));
}

// Supplies main with a QApplication, which the widgets need. The generated .moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(Form1StartupTest)
#include "form1_startup_test.moc"
