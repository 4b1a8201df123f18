// The messages a run adds on the status line when something fails: each one
// shows whole in the line as laid out, or its full text is the line's tooltip.
#include "mainwindow/soundfontproblem.h"
#include "media/system/mediasystem.h"
#include "tests/mainwindow/form1harness.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// The width a line edit gives its text: inside its frame, two pixels clear on
// either side.
int textRoom(const QLineEdit *box)
{
    // The frame width depends on the style and on the widget, so it is asked for and not assumed.
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    // Frame and clearance are taken off on both sides. A box 300 pixels wide with a frame of 2
    // leaves 300 - 4 - 4 = 292 pixels for the text.
    return box->width() - 2 * frame - 2 * 2;
}

// Measures with the line's own font, so the answer holds for the platform the test runs on. A text
// exactly as wide as the room still fits.
bool fits(const QLineEdit *box, const QString &text)
{
    return QFontMetrics(box->font()).horizontalAdvance(text) <= textRoom(box);
}

// What goes wrong in a scenario, set up on the window's fake devices and files.
enum class Fault {
    NoSoundFont,
    NamedSoundFontMissing,
    SoundFontUnusable,
    SaveFails,
    TemplateMissing,
    LogUnwritable,
    // The two faults together, since the end of the run then has one message for both.
    SaveAndLogFail,
    // The same device fault as SaveFails. The difference is that the run is abandoned and not
    // played to its end.
    SaveFailsOnAbandon,
    RecordFails,
    Gaps
};

} // namespace

// Runs the window on fake devices, provokes one fault at a time and compares each message with the
// room in the line and with the tooltip.
class Form1StatusLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void messagesShowWholeOrInTheirTooltip_data();
    void messagesShowWholeOrInTheirTooltip();
    void tooltipFollowsTheText();
    void lateSoundFontNewsStandsOverTheSelection_data();
    void lateSoundFontNewsStandsOverTheSelection();
};

void Form1StatusLineTest::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

// "beginning" picks the message out of those of the run and is the part that must be readable in
// the line. "whole" says whether the complete text fits as well. The fault is stored as an int and
// cast back in the test.
void Form1StatusLineTest::messagesShowWholeOrInTheirTooltip_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("beginning");
    QTest::addColumn<bool>("whole");

    // Messages with a path show their reason and need the tooltip for the rest;
    // the others show whole.
    QTest::newRow("no SoundFont") << int(Fault::NoSoundFont) << "Aucune SoundFont trouvée, conversion impossible"
                                  << false;
    QTest::newRow("named SoundFont missing")
        << int(Fault::NamedSoundFontMissing) << "SoundFont introuvable, conversion impossible" << false;
    QTest::newRow("SoundFont unusable") << int(Fault::SoundFontUnusable) << "SoundFont illisible, conversion impossible"
                                        << false;
    QTest::newRow("failed save, at once") << int(Fault::SaveFails) << "Impossible d'écrire a.wav dans" << false;
    QTest::newRow("template missing") << int(Fault::TemplateMissing) << "Modèle m822.wav absent ou illisible" << false;
    // Same fault as "failed save, at once". A single run gives both messages, one when the save
    // fails and one at the end, and each row looks for its own.
    QTest::newRow("end, results missing")
        << int(Fault::SaveFails) << "Travail terminé, mais des fichiers wav n'ont pas été écrits" << true;
    QTest::newRow("end, log unwritable") << int(Fault::LogUnwritable)
                                         << "Travail terminé, mais Anom.log n'a pas pu être écrit" << true;
    QTest::newRow("end, both") << int(Fault::SaveAndLogFail)
                               << "Travail terminé, mais des wav et Anom.log n'ont pas été écrits" << true;
    QTest::newRow("no input to record") << int(Fault::RecordFails) << "Enregistrement impossible" << false;
    QTest::newRow("end, gaps") << int(Fault::Gaps) << "Travail terminé, mais l'enregistrement a des trous dans" << true;
    QTest::newRow("abandon, not saved") << int(Fault::SaveFailsOnAbandon)
                                        << "Travail interrompu. Fichier wav incomplet non sauvegardé" << true;
}

void Form1StatusLineTest::messagesShowWholeOrInTheirTooltip()
{
    QFETCH(int, fault);
    QFETCH(QString, beginning);
    QFETCH(bool, whole);

    QTemporaryDir root;
    // The long folder name makes the messages that contain a path too wide for the line, so they
    // have to rely on the tooltip.
    const QString program = root.filePath(QStringLiteral("a rather long folder name/midiwav/bin"));
    QVERIFY(QDir().mkpath(program));
    const QString source = root.filePath(QStringLiteral("a.mid"));
    const QString refused = root.filePath(QStringLiteral("refused.mid"));
    for (const QString &path : {source, refused}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    Form1Harness h;
    h.form.load(program);
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    auto *text1 = h.find<QLineEdit>("Text1");
    // Every message as it comes, with the tooltip the line has then.
    QList<QPair<QString, QString>> shown;
    // The tooltip is read while the text is changing, so it must already belong to the new text.
    // Setting it after the text would record the previous one and fail below.
    connect(text1, &QLineEdit::textChanged, this, [&] { shown.append({text1->text(), text1->toolTip()}); });
    // The half-second pause after each file waits on the hand-driven clock.
    QTimer clockDriver;
    connect(&clockDriver, &QTimer::timeout, this, [&h] { h.clock.advance(std::chrono::milliseconds(100)); });
    // A zero interval fires on each pass of the event loop. At 100 milliseconds a time, the pause
    // of half a second is over after five passes.
    clockDriver.start(0);

    h.mmControl1.setLength(source, 2'000);
    auto *list1 = h.find<QListWidget>("List1");
    list1->addItem(source);
    const QString usual = QStringLiteral("/usr/share/sounds/sf2/");
    media::SoundFontSearch search{QString(), {usual + "default-GM.sf2", usual + "*.sf2"}};
    // Loaded means no problem, so the faults that do not concern the SoundFont get past the check
    // and the run starts.
    media::SoundFontState state = media::SoundFontState::Loaded;
    // The check holds references, not copies. The switch below can therefore still change the
    // state and the search, and the click on "Convertir" sees the new values.
    h.form.conversion().setPlaybackCheck([&] { return soundFontProblem(state, search); });

    switch (Fault(fault)) {
    case Fault::NoSoundFont:
        state = media::SoundFontState::Missing;
        break;
    case Fault::NamedSoundFontMissing:
        state = media::SoundFontState::Missing;
        // The fields are the path found, the places looked at and whether the file was named by
        // the user. Missing leaves the path empty, and Unusable fills it.
        search = {QString(), {root.filePath(QStringLiteral("SoundFonts/General MIDI.sf2"))}, true};
        break;
    case Fault::SoundFontUnusable:
        state = media::SoundFontState::Unusable;
        search = {root.filePath(QStringLiteral("SoundFonts/General MIDI.sf2")), {}, true};
        break;
    case Fault::SaveFails:
    case Fault::SaveFailsOnAbandon:
        h.mmControl2.setCommandFails(QStringLiteral("save"));
        break;
    case Fault::RecordFails:
        h.mmControl2.setCommandFails(QStringLiteral("record"));
        break;
    case Fault::Gaps:
        h.mmControl2.setGapsWhenSavedAs(program + QStringLiteral("/Wav/a.wav"), 2);
        break;
    case Fault::TemplateMissing:
        h.mmControl2.setUnopenable(h.form.conversion().variables().chsamp + QStringLiteral("EchWav/m822.wav"));
        break;
    case Fault::SaveAndLogFail:
        h.mmControl2.setCommandFails(QStringLiteral("save"));
        // The failing save is combined with the blocked log below, so both faults hold in the same
        // run.
        [[fallthrough]];
    case Fault::LogUnwritable:
        // A folder with the log's name keeps a file of that name from being opened for writing.
        QVERIFY(QDir().mkpath(program + QStringLiteral("/Anom.log")));
        // Put ahead of the source, this file has no length set on the fake player, unlike the
        // source.
        list1->insertItem(0, refused);
        break;
    }

    QTest::mouseClick(h.find("SSCommand3"), Qt::LeftButton);
    // Abandon is clicked while the run is under way. Otherwise the fake player is told that the
    // piece is over, but only if it is playing, since some faults stop the run before that.
    if (Fault(fault) == Fault::SaveFailsOnAbandon)
        QTest::mouseClick(h.find("SSCommand5"), Qt::LeftButton);
    else if (h.mmControl1.isPlaying())
        h.mmControl1.emitDone();

    QVERIFY(!shown.isEmpty());
    bool seen = false;
    for (const auto &[text, toolTip] : std::as_const(shown)) {
        // Applies to each message of the run, not just the one looked for: if it does not fit, the
        // tooltip must hold the full text.
        QVERIFY2(fits(text1, text) || toolTip == text, qPrintable(text));
        if (!text.startsWith(beginning))
            continue;
        seen = true;
        // The reason always shows whole; the rest, if any, from the tooltip.
        QVERIFY2(fits(text1, beginning), qPrintable(beginning));
        // Compared in both directions, so a message expected to be cut off fails the test if it
        // suddenly fits, and the row has to be updated.
        QCOMPARE(fits(text1, text), whole);
        QCOMPARE(text1->palette().color(QPalette::Text), QColor(128, 0, 0));
    }
    // Without this flag a run that never gave the expected message would pass, since the loop
    // would just skip the others.
    QVERIFY2(seen, qPrintable(beginning));
}

void Form1StatusLineTest::tooltipFollowsTheText()
{
    Form1Harness h;
    auto *text1 = h.find<QLineEdit>("Text1");
    const QString longText = QStringLiteral("Impossible d'écrire ") + QString(60, QLatin1Char('x'))
        + QStringLiteral(".wav dans /home/quelqu'un/midiwav/Wav");
    h.form.setStatus(longText, 4);
    QCOMPARE(text1->toolTip(), longText);
    // A message that fits must remove the old tooltip, or the line would go on explaining an error
    // that is no longer shown.
    h.form.setStatus(QStringLiteral("Lecture du fichier ci-dessus en cours"), 3);
    QCOMPARE(text1->toolTip(), QString());
    h.form.setStatus(longText, 4);
    // Emptying the line has to clear the tooltip too, although it keeps the colour.
    h.form.clearStatusText();
    QCOMPARE(text1->toolTip(), QString());

    // The cut-off end-of-run line of old is cut off indeed, and now has its tooltip.
    const QString cut = QStringLiteral("Travail terminé, mais des fichiers wav n'ont pas pu être écrits dans /tmp/Wav");
    // Makes sure the example really is too wide here. Otherwise the tooltip check after it would
    // prove nothing.
    QVERIFY(!fits(text1, cut));
    h.form.setStatus(cut, 4);
    QCOMPARE(text1->toolTip(), cut);
    QVERIFY(fits(text1, QStringLiteral("Désactivez le microphone (bouton ci-contre)")));
}

void Form1StatusLineTest::lateSoundFontNewsStandsOverTheSelection_data()
{
    QTest::addColumn<bool>("unusable"); // else missing
    QTest::addColumn<bool>("selectFirst"); // files selected before the news comes

    QTest::newRow("missing, nothing since the start-up") << false << false;
    QTest::newRow("unusable, nothing since the start-up") << true << false;
    QTest::newRow("missing, files selected since") << false << true;
    QTest::newRow("unusable, files selected since") << true << true;
}

// Lets a real MediaSystem look for a bad SoundFont while the window runs. The problem must stay in
// the status line in place of the number of files selected, whichever of the two comes first.
void Form1StatusLineTest::lateSoundFontNewsStandsOverTheSelection()
{
    QFETCH(bool, unusable);
    QFETCH(bool, selectFirst);

    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(program));
    const QString source = root.filePath(QStringLiteral("a.mid"));
    const QString soundFont = root.filePath(QStringLiteral("named.sf2"));
    // For the missing case the named file is simply not created. For the unusable one it exists,
    // but holds plain text.
    for (const QString &path : unusable ? QStringList{source, soundFont} : QStringList{source}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Ceci n'est pas une SoundFont.\n");
    }
    const media::SoundFontSearch search{unusable ? soundFont : QString(), {soundFont}, true};
    const QString problem =
        soundFontProblem(unusable ? media::SoundFontState::Unusable : media::SoundFontState::Missing, search);

    // The devices of the window are fakes: only the news of the SoundFont comes
    // from these media, through the event loop, as in the program.
    media::ManualClock clock;
    media::MediaSystem media(clock, search);
    // Watches from the start, so a change of state that comes before the window follows the media
    // is not lost to the wait below.
    QSignalSpy news(&media, &media::MediaSystem::soundFontStateChanged);
    Form1Harness h;
    h.form.load(program);
    h.form.followSoundFont(media);
    h.form.show();
    if (selectFirst)
        h.form.selectFiles({source});
    // Loading may be reported first, so the wait goes on until the last state reported is a final
    // one.
    QTRY_VERIFY(!news.isEmpty() && news.last().at(0).value<media::SoundFontState>() != media::SoundFontState::Loading);

    auto *text1 = h.find<QLineEdit>("Text1");
    const QColor red(128, 0, 0);
    // Told over the selection's count, whether that came before or after.
    QCOMPARE(text1->text(), problem);
    QCOMPARE(text1->palette().color(QPalette::Text), red);
    h.form.selectFiles({source});
    // The same file is accepted twice: selected before and after the news it counts as 2 entries,
    // otherwise as 1. The selection works although its message is held back.
    QCOMPARE(h.form.listCount(), selectFirst ? 2 : 1);
    QCOMPARE(text1->text(), problem);
    QCOMPARE(text1->palette().color(QPalette::Text), red);
    // "Convertir" tells it, and starts nothing.
    QTest::mouseClick(h.find("SSCommand3"), Qt::LeftButton);
    QCOMPARE(text1->text(), problem);
    QCOMPARE(text1->palette().color(QPalette::Text), red);
    // The player was never opened, so the refusal comes before a device is used, even with files
    // in the list.
    QVERIFY(!h.mmControl1.isOpen());
}

QTEST_MAIN(Form1StatusLineTest)
#include "form1_statusline_test.moc"
