// The real window over the real media, on a hand-driven clock: what the user is
// told, and when, if there is no SoundFont to play with, if the results cannot
// be written, or if the template of the format is missing.
#include "conversion/variables.h"
#include "mainwindow/dirlist.h"
#include "mainwindow/filelist.h"
#include "mainwindow/form1.h"
#include "media/devices/clock.h"
#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"
#include "media/system/mediasystem.h"
#include "tests/media/mediatestkit.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace mediatest;

namespace {

const QString midiDir = QDir(QStringLiteral(MIDIWAV_MIDI_DIR)).canonicalPath();
const QColor red(128, 0, 0);
const QColor blue(0, 0, 128);
const QColor cyan(0, 128, 128);
const QString microphone = QStringLiteral("Désactivez le microphone (bouton ci-contre)");
const QString notWritten = QStringLiteral("Travail terminé, mais des fichiers wav n'ont pas été écrits");

// A status message as it came, with the line's tooltip and the file the
// sequencer was given last at that moment.
struct Shown {
    QString text;
    QString toolTip;
    QString sequencerFile;
};

} // namespace

class WindowFailures : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void soundFontCases_data();
    void soundFontCases();
    void failedSaveIsToldAtOnce_data();
    void failedSaveIsToldAtOnce();
    void missingTemplateIsToldAtOnce();

private:
    // The program's folders under `root`: bin/ for the program, EchWav/ beside
    // it with the template of the default format unless told otherwise.
    void makeProgram(bool withTemplate = true);
    // The media for `search` on the hand clock, and the window started on them
    // as the program starts it.
    void start(const media::SoundFontSearch &search);
    void select(const QString &name);
    // Runs the clock until the run has ended.
    void runToEnd();

    template<typename T = QWidget>
    T *control(const char *name)
    {
        T *widget = window->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QLineEdit *text1() { return control<QLineEdit>("Text1"); }
    QColor statusColour() { return text1()->palette().color(QPalette::Text); }
    QString anomalyLog() const { return program + QStringLiteral("/Anom.log"); }
    QString result(const QString &name) const { return program + QStringLiteral("/Wav/") + name; }

    std::unique_ptr<QTemporaryDir> root;
    QString program;
    std::unique_ptr<media::ManualClock> clock;
    std::unique_ptr<media::MediaSystem> media;
    std::unique_ptr<Form1> window;
    QList<Shown> shown;
};

void WindowFailures::init()
{
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    program = root->filePath(QStringLiteral("bin"));
    shown.clear();
}

void WindowFailures::cleanup()
{
    window.reset();
    media.reset();
    clock.reset();
    root.reset();
}

void WindowFailures::makeProgram(bool withTemplate)
{
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QDir().mkpath(root->filePath(QStringLiteral("EchWav"))));
    if (withTemplate)
        QVERIFY(writeWav(root->filePath(QStringLiteral("EchWav/m822.wav")), 1, 8, 22050, 22050));
}

void WindowFailures::start(const media::SoundFontSearch &search)
{
    clock = std::make_unique<media::ManualClock>();
    media = std::make_unique<media::MediaSystem>(*clock, search);
    window = std::make_unique<Form1>(media->sequencer(), media->recorder(), media->outputVolume(), media->clock());
    window->load(program);
    window->followSoundFont(*media);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    connect(text1(), &QLineEdit::textChanged, window.get(), [this] {
        shown.append({text1()->text(), text1()->toolTip(), media->sequencer().fileName()});
    });
    // The news of the SoundFont reaches the window through its event loop.
    QTRY_VERIFY(media->soundFontState() != media::SoundFontState::Loading);
    QCoreApplication::processEvents();
}

void WindowFailures::select(const QString &name)
{
    control<DirList>("Dir1")->setPath(midiDir);
    auto *file1 = control<FileList>("File1");
    const int index = file1->fileNames().indexOf(name);
    QVERIFY2(index >= 0, qPrintable(name));
    file1->scrollToItem(file1->item(index));
    QTest::mouseClick(file1->viewport(), Qt::LeftButton, {}, file1->visualItemRect(file1->item(index)).center());
}

void WindowFailures::runToEnd()
{
    // Every pass of the event loop moves the clock on by 20 ms and lets the
    // engine render that much, the half-second pause after each file included.
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [this] {
        clock->advance(std::chrono::milliseconds(20));
        media->engine().syncToClock();
    });
    driver.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(text1()->text().startsWith(QStringLiteral("Travail terminé")), 30000);
}

void WindowFailures::soundFontCases_data()
{
    // `variable`: what MIDIWAV_SOUNDFONT holds, "@" standing for the test's
    // folder; `problem`: what the user is told, "" when conversions work.
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("usualFolderHasOne");
    QTest::addColumn<QString>("problem");

    QTest::newRow("unset, none in the usual folder")
        << QString() << false
        << "Aucune SoundFont trouvée, conversion impossible. Cherchée dans : @/sf2/default-GM.sf2, @/sf2/*.sf2";
    QTest::newRow("unset, one in the usual folder") << QString() << true << QString();
    QTest::newRow("named file missing")
        << "@/nowhere.sf2" << true
        << "SoundFont introuvable, conversion impossible : @/nowhere.sf2 (MIDIWAV_SOUNDFONT)";
    QTest::newRow("named file unusable") << "@/notes.sf2" << true
                                         << "SoundFont illisible, conversion impossible : @/notes.sf2";
    QTest::newRow("named file good") << smallSoundFont << false << QString();
}

void WindowFailures::soundFontCases()
{
    QFETCH(QString, variable);
    QFETCH(bool, usualFolderHasOne);
    QFETCH(QString, problem);
    variable.replace(QLatin1Char('@'), root->path());
    problem.replace(QLatin1Char('@'), root->path());

    makeProgram();
    const QString usualFolder = root->filePath(QStringLiteral("sf2"));
    QVERIFY(QDir().mkpath(usualFolder));
    if (usualFolderHasOne)
        QVERIFY(QFile::link(smallSoundFont, usualFolder + QStringLiteral("/default-GM.sf2")));
    QFile notes(root->filePath(QStringLiteral("notes.sf2")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("Ceci n'est pas une SoundFont.\n");
    notes.close();

    start(media::findSoundFont(variable, usualFolder));
    QCOMPARE(text1()->text(), problem.isEmpty() ? microphone : problem);
    QCOMPARE(statusColour(), red);

    select(QStringLiteral("fanfare.midi"));
    // The problem stands over the selection's count.
    QCOMPARE(window->listCount(), 1);
    QCOMPARE(text1()->text(), problem.isEmpty() ? QStringLiteral("Nombre de fichiers sélectionnés: 1") : problem);
    QTest::mouseClick(control("SSCommand3"), Qt::LeftButton);

    if (!problem.isEmpty()) {
        // Refused before anything starts: the reason again, and no file blamed.
        QCOMPARE(text1()->text(), problem);
        QCOMPARE(statusColour(), red);
        QVERIFY(control("SSCommand9")->isVisibleTo(window.get()));
        QVERIFY(control("SSCommand3")->isEnabled());
        QCOMPARE(media->sequencer().fileName(), QString());
        QVERIFY(!QFile::exists(anomalyLog()));
        QVERIFY(!QFile::exists(result(QStringLiteral("fanfare.wav"))));
        return;
    }
    QCOMPARE(text1()->text(), QStringLiteral("Lecture du fichier ci-dessus en cours"));
    QCOMPARE(statusColour(), cyan);
    runToEnd();
    QCOMPARE(text1()->text(), QStringLiteral("Travail terminé. Résultat en ") + program + QStringLiteral("/Wav"));
    QCOMPARE(statusColour(), blue);
    QVERIFY(readWav(result(QStringLiteral("fanfare.wav"))).ok);
    QVERIFY(!QFile::exists(anomalyLog()));
}

void WindowFailures::failedSaveIsToldAtOnce_data()
{
    QTest::addColumn<bool>("folderReplacedByAFile");
    QTest::newRow("Wav folder replaced by a file") << true;
    QTest::newRow("Wav folder deleted") << false;
}

void WindowFailures::failedSaveIsToldAtOnce()
{
    QFETCH(bool, folderReplacedByAFile);

    makeProgram();
    start({smallSoundFont, {smallSoundFont}, true});
    QCOMPARE(media->soundFontState(), media::SoundFontState::Loaded);
    const QString folder = program + QStringLiteral("/Wav");
    QVERIFY(QDir(folder).removeRecursively());
    if (folderReplacedByAFile) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    select(QStringLiteral("fanfare.midi"));
    select(QStringLiteral("nyquist_test.mid"));
    QTest::mouseClick(control("SSCommand3"), Qt::LeftButton);
    runToEnd();

    // Told when the first save failed, before the next file was even opened,
    // and in sight until the end; the whole of it in the line's tooltip.
    const QString told = QStringLiteral("Impossible d'écrire fanfare.wav dans ") + folder;
    qsizetype first = -1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].text == told) {
            first = i;
            break;
        }
    }
    QVERIFY2(first >= 0, qPrintable(shown.isEmpty() ? QString() : shown.last().text));
    QCOMPARE(shown[first].sequencerFile, midiDir + QStringLiteral("/fanfare.midi"));
    QCOMPARE(shown[first].toolTip, told);
    for (qsizetype i = first; i + 1 < shown.size(); ++i)
        QVERIFY2(shown[i].text.startsWith(QStringLiteral("Impossible d'écrire ")), qPrintable(shown[i].text));

    QCOMPARE(text1()->text(), notWritten);
    QCOMPARE(statusColour(), red);
    QVERIFY(!QFile::exists(result(QStringLiteral("fanfare.wav"))));
    QVERIFY(!QFile::exists(result(QStringLiteral("nyquist_test.wav"))));
    QVERIFY(!QFile::exists(anomalyLog()));
}

void WindowFailures::missingTemplateIsToldAtOnce()
{
    makeProgram(false);
    start({smallSoundFont, {smallSoundFont}, true});
    select(QStringLiteral("fanfare.midi"));
    QTest::mouseClick(control("SSCommand3"), Qt::LeftButton);

    // Told as the file starts, naming the template; the file plays all the same.
    const QString told =
        QStringLiteral("Modèle m822.wav absent ou illisible : ") + root->filePath(QStringLiteral("EchWav/m822.wav"));
    QCOMPARE(text1()->text(), told);
    QCOMPARE(statusColour(), red);
    QCOMPARE(text1()->toolTip(), told);
    QCOMPARE(media->sequencer().fileName(), midiDir + QStringLiteral("/fanfare.midi"));
    QVERIFY(media->sequencer().length() > 0);

    runToEnd();
    for (const Shown &message : std::as_const(shown))
        QVERIFY2(!message.text.startsWith(QStringLiteral("Impossible d'écrire")), qPrintable(message.text));
    QCOMPARE(text1()->text(), notWritten);
    QCOMPARE(statusColour(), red);
    QVERIFY(!QFile::exists(result(QStringLiteral("fanfare.wav"))));
}

QTEST_MAIN(WindowFailures)
#include "window_failures_test.moc"
