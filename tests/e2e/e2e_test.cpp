// Conversions through the real window, engine and devices, on the real clock.
// The test program lives in build/tests/, so the window finds its templates in
// build/EchWav/ and writes its results to build/tests/Wav/.
//
// What the results are compared with, the command line's results and
// FluidSynth's renderings, is made before this program runs: a program that
// runs the engine's threads starts no other, or ThreadSanitizer stops watching
// its main thread.
#include "conversion/variables.h"
#include "mainwindow/dirlist.h"
#include "mainwindow/filelist.h"
#include "mainwindow/form1.h"
#include "media/devices/mediadevice.h"
#include "media/system/mediasystem.h"
#include "tests/media/mediatestkit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <memory>

using namespace mediatest;

namespace {

// As the directory list shows it: absolute and without "..".
const QString midiDir = QDir(QStringLiteral(MIDIWAV_MIDI_DIR)).canonicalPath();

double seconds(const Wav &wav)
{
    return double(wav.frames) / wav.rate;
}

} // namespace

class EndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void convertsTwoFilesAndLogsTheBadOne();
    void abandonKeepsThePartialResultThenEcouterPlaysIt();
    void quitterDuringAConversionClosesEverything();
    void resultIsExactRightAfterARefusedEmptySong();
    void fastWindowGivesTheCommandLinesBytesAndMessages();
    void namesThatAreNotUtf8AreListedAndConvertedByTheirBytes();

private:
    template<typename T>
    T *control(const char *name)
    {
        T *widget = window->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    void click(const char *button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    void chooseOption(const char *option) { control<QRadioButton>(option)->click(); }
    // Opens `directory` in Dir1, then clicks the file `name` in File1.
    void selectFile(const QString &directory, const QString &name);
    QString status() { return control<QLineEdit>("Text1")->text(); }
    QColor statusColour() { return control<QLineEdit>("Text1")->palette().color(QPalette::Text); }
    QString resultPath(const QString &name)
    {
        return window->conversion().variables().chemin + QStringLiteral("Wav/") + name;
    }

    // The window on a new media system.
    void openWindow(media::Pacing pacing);

    std::unique_ptr<media::MediaSystem> media;
    std::unique_ptr<Form1> window;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void EndToEnd::init()
{
    openWindow(media::Pacing::RealTime);
}

void EndToEnd::openWindow(media::Pacing pacing)
{
    window.reset();
    media.reset();
    media = std::make_unique<media::MediaSystem>(media::inputModeFromEnvironment(), pacing, media::findSoundFont());
    window = std::make_unique<Form1>(media->sequencer(), media->recorder(), media->outputVolume(), media->clock());
    window->load(QCoreApplication::applicationDirPath());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(media->waitForSoundFont(), media::SoundFontState::Loaded);
    QFile::remove(window->conversion().variables().chemin + QStringLiteral("Anom.log"));
}

void EndToEnd::cleanup()
{
    window.reset();
    media.reset();
}

void EndToEnd::selectFile(const QString &directory, const QString &name)
{
    control<DirList>("Dir1")->setPath(directory);
    auto *file1 = control<FileList>("File1");
    const int index = file1->fileNames().indexOf(name);
    QVERIFY2(index >= 0, qPrintable(name));
    file1->scrollToItem(file1->item(index));
    QTest::mouseClick(file1->viewport(), Qt::LeftButton, {}, file1->visualItemRect(file1->item(index)).center());
}

void EndToEnd::convertsTwoFilesAndLogsTheBadOne()
{
    const struct {
        QString source;
        QString result;
        double lengthSeconds;
    } good[] = {{QStringLiteral("fanfare.midi"), QStringLiteral("fanfare.wav"), 2.100},
                {QStringLiteral("nyquist_test.mid"), QStringLiteral("nyquist_test.wav"), 2.800}};
    for (const auto &file : good)
        QFile::remove(resultPath(file.result));

    selectFile(midiDir, good[0].source);
    selectFile(midiDir + QStringLiteral("/malformed"), QStringLiteral("test-not-a-midi-file.mid"));
    selectFile(midiDir, good[1].source);
    QCOMPARE(control<QListWidget>("List1")->count(), 3);
    chooseOption("Option2");
    chooseOption("Option4");
    chooseOption("Option8");

    QElapsedTimer wall;
    wall.start();
    click("SSCommand3");
    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("Travail terminé")), 30000);
    const double wallSeconds = wall.elapsed() / 1000.0;

    QCOMPARE(status(),
             QStringLiteral("Travail terminé. Résultat en ") + window->conversion().variables().chemin
                 + QStringLiteral("Wav"));
    QCOMPARE(statusColour(), QColor(0, 0, 128));

    double expectedSeconds = 0;
    for (const auto &file : good) {
        const Wav result = readWav(resultPath(file.result));
        QVERIFY2(result.ok, qPrintable(file.result));
        QCOMPARE(result.channels, 2);
        QCOMPARE(result.rate, 44100);
        QCOMPARE(result.subFormat, int(SF_FORMAT_PCM_16));
        // The recording runs from before the file starts until half a second after it ends.
        QVERIFY2(qAbs(seconds(result) - (file.lengthSeconds + 0.5)) <= 0.050,
                 qPrintable(QStringLiteral("%1 lasts %2 s").arg(file.result).arg(seconds(result))));
        QVERIFY2(firstSound(result) >= 0, qPrintable(file.result + QStringLiteral(" is silent")));

        // The same music as FluidSynth's own rendering of the file.
        const Wav rendered =
            readWav(QStringLiteral(MIDIWAV_FLUIDSYNTH_REFERENCES "/") + file.source + QStringLiteral(".wav"));
        QVERIFY(rendered.ok);
        const double correlation =
            bestCorrelation(envelope(result, 10, firstSound(result)), envelope(rendered, 10, firstSound(rendered)), 5);
        QVERIFY2(correlation >= 0.98,
                 qPrintable(QStringLiteral("%1: correlation %2").arg(file.result).arg(correlation)));
        expectedSeconds += file.lengthSeconds + 0.5;
    }

    QFile log(window->conversion().variables().chemin + QStringLiteral("Anom.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(),
             QFile::encodeName(midiDir + QStringLiteral("/malformed/test-not-a-midi-file.mid"))
                 + QByteArray(" illisible, vide ou trop long\r\n"));

    qInfo("batch wall time %.3f s for %.3f s of results (files' lengths + 0.5 s each)", wallSeconds, expectedSeconds);
}

void EndToEnd::abandonKeepsThePartialResultThenEcouterPlaysIt()
{
    const QString result = resultPath(QStringLiteral("mma_tempo.wav"));
    QFile::remove(result);
    selectFile(midiDir, QStringLiteral("mma_tempo.mid"));
    click("SSCommand3");
    // About a second into the file.
    QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>("Label3")->text(), QStringLiteral(" 00 : 01"), 5000);
    click("SSCommand5");

    QCOMPARE(status(), QStringLiteral("Travail interrompu. Fichier wav incomplet sauvegardé"));
    QCOMPARE(control<QListWidget>("List1")->count(), 0);
    const Wav partial = readWav(result);
    QVERIFY(partial.ok);
    // The default options: Mono, 8 bits, 22 KHz.
    QCOMPARE(partial.channels, 1);
    QCOMPARE(partial.rate, 22050);
    QCOMPARE(partial.subFormat, int(SF_FORMAT_PCM_U8));
    QVERIFY2(seconds(partial) >= 1.0 && seconds(partial) < 1.5, qPrintable(QString::number(seconds(partial))));
    QVERIFY(firstSound(partial) >= 0);

    QVERIFY(control<QPushButton>("SSCommand8")->isEnabled());
    click("SSCommand8");
    QCOMPARE(control<QLabel>("Label5")->text(), QStringLiteral("Durée = 00 : 01"));
    QCOMPARE(window->cursor().shape(), Qt::WaitCursor);
    // Stops by itself once the counted time has passed the length: two ticks.
    QTRY_COMPARE_WITH_TIMEOUT(window->cursor().shape(), Qt::ArrowCursor, 4000);
    QCOMPARE(control<QLabel>("Label3")->text(), QStringLiteral("  00 : 01"));
    QVERIFY(!control<QPushButton>("SSCommand8")->isEnabled());
    QVERIFY(control<QPushButton>("SSCommand5")->isEnabled());
}

void EndToEnd::quitterDuringAConversionClosesEverything()
{
    selectFile(midiDir, QStringLiteral("mma_tempo.mid"));
    click("SSCommand3");
    QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>("Label3")->text(), QStringLiteral(" 00 : 01"), 5000);
    click("SSCommand4");
    QVERIFY(!window->isVisible());
    // Both devices are closed: nothing left to play or record.
    QCOMPARE(media->sequencer().length(), 0);
    QCOMPARE(media->recorder().length(), 0);
    // The engine stops at once, mid-file.
    media->shutdown();
}

// The result of the real MIDI file `source` as `midiwav --convert` writes it in
// `format`; empty when it could not.
QByteArray convertedByTheCommandLine(const QString &source, const QString &format, const QString &result)
{
    return fileBytes(QStringLiteral(MIDIWAV_COMMANDLINE_RESULTS "/%1/%2/%3").arg(format, source, result));
}

// Opening the file after a refused one waits for a fresh synthesiser; none of
// that wait is in the result, nor how late the window saves it.
void EndToEnd::resultIsExactRightAfterARefusedEmptySong()
{
    const QString result = resultPath(QStringLiteral("fanfare.wav"));
    QFile::remove(result);
    selectFile(midiDir, QStringLiteral("test-empty.mid"));
    selectFile(midiDir, QStringLiteral("fanfare.midi"));
    chooseOption("Option2");
    chooseOption("Option4");
    chooseOption("Option8");
    click("SSCommand3");
    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("Travail terminé")), 30000);

    const Wav wav = readWav(result);
    QVERIFY(wav.ok);
    QCOMPARE(wav.frames, std::int64_t((2100 + 500) * 44100 / 1000));
    QVERIFY2(firstSound(wav) < 256, "silence before the file's first note");
    QVERIFY2(fileBytes(result) == convertedByTheCommandLine("fanfare.midi", "s1644", "fanfare.wav"),
             "the window's real-time result differs from the command line's");
}

// --fast: the same run, messages and pause, only sooner; the same bytes as the
// command line.
void EndToEnd::fastWindowGivesTheCommandLinesBytesAndMessages()
{
    openWindow(media::Pacing::FreeRunning);
    const QStringList sources = {QStringLiteral("mma_tempo.mid"), QStringLiteral("fanfare.midi")};
    const QStringList results = {QStringLiteral("mma_tempo.wav"), QStringLiteral("fanfare.wav")};
    for (const QString &r : results)
        QFile::remove(resultPath(r));
    for (const QString &source : sources)
        selectFile(midiDir, source);

    QStringList statuses;
    connect(control<QLineEdit>("Text1"), &QLineEdit::textChanged, this, [&](const QString &text) {
        if (!text.isEmpty())
            statuses.append(text);
    });
    QElapsedTimer wall;
    wall.start();
    click("SSCommand3");
    // 31 s and 2 s of music: far sooner than they play.
    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("Travail terminé")), 20000);
    qInfo("--fast: 34.4 s of results in %.3f s", wall.elapsed() / 1000.0);

    const QString done = QStringLiteral("Travail terminé. Résultat en ") + window->conversion().variables().chemin
        + QStringLiteral("Wav");
    QCOMPARE(statuses,
             (QStringList{QStringLiteral("Lecture du fichier ci-dessus en cours"),
                          QStringLiteral("Ecriture du fichier mma_tempo.wav"),
                          QStringLiteral("Lecture du fichier ci-dessus en cours"),
                          QStringLiteral("Ecriture du fichier fanfare.wav"), done}));
    QCOMPARE(statusColour(), QColor(0, 0, 128));
    QVERIFY(control<QPushButton>("SSCommand8")->isEnabled());
    for (qsizetype i = 0; i < sources.size(); ++i)
        QVERIFY2(fileBytes(resultPath(results[i])) == convertedByTheCommandLine(sources[i], "m822", results[i]),
                 qPrintable(results[i] + " differs from the command line's"));
}

// Bytes of a file named by its bytes; empty when it cannot be read.
QByteArray bytesAt(const QByteArray &path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char block[65536];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;)
        content.append(block, n);
    if (fd >= 0)
        ::close(fd);
    return content;
}

bool writeAt(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    return fd >= 0 && ::close(fd) == 0 && written;
}

// A Latin-1 name, as old collections have them, and one that is not even
// that: listed with replacement marks, converted and logged by their bytes.
void EndToEnd::namesThatAreNotUtf8AreListedAndConvertedByTheirBytes()
{
    openWindow(media::Pacing::FreeRunning);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray good = folder + "/chanson_\xe9t\xe9.mid";
    const QByteArray bad = folder + "/vide_\xff\xfe.mid";
    QVERIFY(writeAt(good, fileBytes(midiDir + QStringLiteral("/fanfare.midi"))));
    QVERIFY(writeAt(bad, "MThd"));
    const QByteArray result = QFile::encodeName(resultPath(QString())) + "chanson_\xe9t\xe9.wav";
    ::unlink(result.constData());
    const QString mark(QChar(0xFFFD));
    const QString goodShown = QStringLiteral("chanson_") + mark + u't' + mark + QStringLiteral(".mid");
    const QString badShown = QStringLiteral("vide_") + mark + mark + QStringLiteral(".mid");

    control<DirList>("Dir1")->setPath(dir.path());
    auto *file1 = control<FileList>("File1");
    QStringList listed;
    for (int i = 0; i < file1->count(); ++i)
        listed << file1->item(i)->text();
    QCOMPARE(listed, (QStringList{goodShown, badShown}));
    click("SSCommand1");
    auto *list1 = control<QListWidget>("List1");
    QCOMPARE(list1->count(), 2);
    QCOMPARE(list1->item(0)->text(), dir.path() + u'/' + goodShown);

    QStringList statuses;
    connect(control<QLineEdit>("Text1"), &QLineEdit::textChanged, this, [&](const QString &text) {
        if (!text.isEmpty())
            statuses.append(text);
    });
    click("SSCommand3");
    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(QStringLiteral("Travail terminé")), 20000);
    QCOMPARE(statuses.first(), QStringLiteral("Lecture du fichier ci-dessus en cours"));
    QVERIFY(statuses.contains(QStringLiteral("Ecriture du fichier chanson_") + mark + u't' + mark
                              + QStringLiteral(".wav")));
    QCOMPARE(statusColour(), QColor(0, 0, 128));
    const QByteArray converted = bytesAt(result);
    QVERIFY2(converted.size() > 44, "no result under the source's own bytes");
    QVERIFY(converted == convertedByTheCommandLine(QStringLiteral("fanfare.midi"), "m822", "fanfare.wav"));
    QCOMPARE(bytesAt(QFile::encodeName(window->conversion().variables().chemin) + "Anom.log"),
             bad + " illisible, vide ou trop long\r\n");

    // QTemporaryDir cannot remove what it cannot name.
    for (const QByteArray &file : {good, bad, result})
        ::unlink(file.constData());
}

QTEST_MAIN(EndToEnd)
#include "e2e_test.moc"
