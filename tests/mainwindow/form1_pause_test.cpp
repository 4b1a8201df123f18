// The half-second pause after each file in the real window, over fake devices
// and the hand-driven clock: the window goes on handling its events in it, and
// the pause ends once the clock has passed half a second, or at once when a
// click or the window's closing has ended its run.
#include "tests/mainwindow/form1harness.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString writing = QStringLiteral("Ecriture du fichier a.wav");

} // namespace

class Form1PauseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eventsAreHandledUntilTheClockHasPassedHalfASecond();
    void runEndedInThePauseEndsIt_data();
    void runEndedInThePauseEndsIt();

private:
    // The window loaded from root/bin and shown, converting one file of two
    // seconds, root/a.mid; returns the path of its result.
    QString startRun(Form1Harness &h, const QTemporaryDir &root);
};

void Form1PauseTest::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

QString Form1PauseTest::startRun(Form1Harness &h, const QTemporaryDir &root)
{
    const QString program = root.filePath(QStringLiteral("bin"));
    if (!QDir().mkpath(program))
        qFatal("cannot make the program's folder");
    h.form.load(program);
    h.form.show();
    if (!QTest::qWaitForWindowExposed(&h.form))
        qFatal("the window is not shown");
    const QString source = root.filePath(QStringLiteral("a.mid"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write a.mid");
    file.close();
    h.mmControl1.setLength(source, 2'000);
    h.find<QListWidget>("List1")->addItem(source);
    QTest::mouseClick(h.find("SSCommand3"), Qt::LeftButton);
    if (!h.mmControl1.isPlaying())
        qFatal("the run does not start");
    return program + QStringLiteral("/Wav/a.wav");
}

void Form1PauseTest::eventsAreHandledUntilTheClockHasPassedHalfASecond()
{
    QTemporaryDir root;
    Form1Harness h;
    const QString result = startRun(h, root);
    auto *text1 = h.find<QLineEdit>("Text1");

    // Each pass of the event loop is seen and moves the clock on by 100 ms,
    // up to half a second after the file's end and no further.
    const auto start = h.clock.now();
    QStringList seen;
    QStringList savedMeanwhile;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        seen << text1->text();
        savedMeanwhile << h.mmControl2.savedFiles();
        if (h.clock.now() - start < 500ms)
            h.clock.advance(100ms);
    });
    driver.start(0);
    h.mmControl1.emitDone();
    driver.stop();

    QCOMPARE(h.clock.now() - start, 500ms);
    QVERIFY2(seen.size() >= 5, qPrintable(QString::number(seen.size())));
    QCOMPARE(seen.count(writing), seen.size());
    QVERIFY(savedMeanwhile.isEmpty());
    QCOMPARE(h.mmControl2.savedFiles(), QStringList{result});
    QVERIFY(text1->text().startsWith(QStringLiteral("Travail terminé")));
}

void Form1PauseTest::runEndedInThePauseEndsIt_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("status");

    // "Abandon" is disabled during the pause.
    QTest::newRow("Quitter") << "SSCommand4" << true << "Travail interrompu. Fichier wav incomplet sauvegardé";
    // The recording of the finished file goes with the window.
    QTest::newRow("window closed") << "" << false << writing;
}

void Form1PauseTest::runEndedInThePauseEndsIt()
{
    QFETCH(QString, action);
    QFETCH(bool, saved);
    QFETCH(QString, status);

    QTemporaryDir root;
    Form1Harness h;
    const QString result = startRun(h, root);

    // Handled inside the pause, on a clock that stands still. Should the pause
    // go on waiting for it, the clock is moved on a second later so that the
    // test ends, and fails.
    const auto start = h.clock.now();
    QTimer::singleShot(0, this, [&] {
        if (action.isEmpty())
            h.form.close();
        else
            QTest::mouseClick(h.find(action.toLatin1().constData()), Qt::LeftButton);
    });
    bool pauseWentOn = false;
    QTimer safety;
    connect(&safety, &QTimer::timeout, this, [&] {
        pauseWentOn = true;
        h.clock.advance(1s);
    });
    safety.start(1000);
    h.mmControl1.emitDone();
    safety.stop();

    QVERIFY(!pauseWentOn);
    QCOMPARE(h.clock.now(), start);
    QCOMPARE(h.mmControl2.savedFiles(), saved ? QStringList{result} : QStringList());
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), status);
    QVERIFY(!h.form.isVisible());
    QVERIFY(!h.mmControl1.isOpen());
    QVERIFY(!h.mmControl2.isOpen());
}

QTEST_MAIN(Form1PauseTest)
#include "form1_pause_test.moc"
