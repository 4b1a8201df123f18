#include "tests/conversion/harness.h"

#include "conversion/controls.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace conversion::testing {
namespace {

QStringList fileStart(Harness &h, const QString &source, const QString &templateName,
                      const QString &duration, const QString &label2)
{
    return {QStringLiteral("Label2="),
            QStringLiteral("Label5="),
            QStringLiteral("Label3="),
            QStringLiteral("ClearStatus"),
            QStringLiteral("Slider=%1").arg(h.vars().idb),
            QStringLiteral("MMControl2.Notify=false"),
            QStringLiteral("MMControl2.Wait=false"),
            QStringLiteral("MMControl2.Shareable=false"),
            QStringLiteral("MMControl2.Command=close"),
            QStringLiteral("MMControl2.FileName=") + h.vars().chsamp + QStringLiteral("EchWav/")
                + templateName,
            QStringLiteral("MMControl2.Command=open"),
            QStringLiteral("MMControl2.UpdateInterval=0"),
            QStringLiteral("MMControl2.TimeFormat=9"),
            QStringLiteral("waveOutSetVolume(0, 0x00000000)"),
            QStringLiteral("MMControl2.Command=record"),
            QStringLiteral("MMControl1.FileName=") + source,
            QStringLiteral("MMControl1.Command=Open"),
            QStringLiteral("MMControl1.TimeFormat=0"),
            QStringLiteral("Label5=") + duration,
            QStringLiteral("Label2=") + label2};
}

const QStringList kPlay = {QStringLiteral("MMControl1.UpdateInterval=1000"),
                           QStringLiteral("Button5=on"),
                           QStringLiteral("MMControl1.Notify=true"),
                           QStringLiteral("MMControl1.Command=play"),
                           QStringLiteral("Pointer=13"),
                           QStringLiteral("Status=Lecture du fichier ci-dessus en cours|3")};

TEST(RunTest, OneFileFromStartToEndInOrder)
{
    Harness h;
    const QString a = h.addSource(QStringLiteral("a.mid"), 125'400);

    h.conversion->convertirClick();
    QStringList expected = {QStringLiteral("HideButton9"), QStringLiteral("Button3=off"),
                            QStringLiteral("Button8=off"), QStringLiteral("SliderMaximum=1"),
                            QStringLiteral("Button1=off"), QStringLiteral("Button2=off")};
    expected += fileStart(h, a, QStringLiteral("m822.wav"), QStringLiteral("Durée = 02 : 05"),
                          QString(9, QLatin1Char(' ')) + QStringLiteral("a.mid"));
    expected += kPlay;
    EXPECT_EQ(h.journal, expected);
    h.journal.clear();

    h.endPlayback();
    expected = {QStringLiteral("MMControl1.Command=stop"),
                QStringLiteral("MMControl1.UpdateInterval=0"),
                QStringLiteral("Button5=off"),
                QStringLiteral("Button3=off"),
                QStringLiteral("Status=Ecriture du fichier a.wav|1"),
                QStringLiteral("MMControl2.FileName=") + h.wavPath(QStringLiteral("a.wav")),
                QStringLiteral("MMControl2.Command=save"),
                QStringLiteral("MMControl2.Command=stop"),
                QStringLiteral("Button3=on"),
                QStringLiteral("Pointer=0"),
                QStringLiteral("Label2="),
                QStringLiteral("Label5="),
                QStringLiteral("Label3="),
                QStringLiteral("ClearStatus"),
                QStringLiteral("Status=") + h.completion() + QStringLiteral("|1"),
                QStringLiteral("MMControl1.Command=close"),
                QStringLiteral("MMControl2.Command=close"),
                QStringLiteral("Button8=on"),
                QStringLiteral("Pointer=0")};
    EXPECT_EQ(h.journal, expected);
    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("a.wav"))});
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_TRUE(h.anomalyLog().isEmpty());
}

TEST(RunTest, StatesWhilePlayingAndTheElapsedTime)
{
    Harness h;
    h.addSource(QStringLiteral("Deux minutes.mid"), 125'000);
    h.addSource(QStringLiteral("b.mid"), 3'000);
    h.conversion->convertirClick();

    EXPECT_EQ(h.controls.statusText, QStringLiteral("Lecture du fichier ci-dessus en cours"));
    EXPECT_EQ(h.controls.statusColour, Cyan);
    EXPECT_EQ(h.controls.pointer, PointerArrowHourglass);
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 02 : 05"));
    EXPECT_EQ(h.controls.label2, QStringLiteral("   Deux minutes.mid")); // 16 characters
    EXPECT_EQ(h.controls.sliderMaximum, 2);
    EXPECT_EQ(h.controls.sliderValue, 1);
    EXPECT_FALSE(h.controls.ssCommand9Visible);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Abandon));
    for (Button off : {Button::ToutSelectionner, Button::ToutDeselectionner, Button::Convertir, Button::Ecouter})
        EXPECT_FALSE(h.controls.buttonEnabled(off)) << static_cast<int>(off);
    EXPECT_TRUE(h.recorder.isRecording());
    EXPECT_EQ(h.vars().sap, 0);

    h.ticks(1);
    EXPECT_EQ(h.controls.label3, QStringLiteral(" 00 : 01"));
    h.ticks(124);
    EXPECT_EQ(h.controls.label3, QStringLiteral(" 02 : 05"));
    EXPECT_EQ(h.vars().m, 2);
    EXPECT_EQ(h.vars().s, 5);

    h.endPlayback();
    // The second file plays with "Convertir" enabled: only the first file's
    // start disables it.
    EXPECT_EQ(h.controls.sliderValue, 2);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Abandon));
    EXPECT_EQ(h.controls.label3, QString());
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 00 : 03"));
    EXPECT_EQ(h.controls.pointer, PointerArrowHourglass);
}

TEST(RunTest, HalfSecondPauseWithTheRecorderStillRecording)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.conversion->convertirClick();
    h.controls.clockStep = 120ms;

    int calls = 0;
    h.controls.onProcessEvents = [&] {
        ++calls;
        EXPECT_EQ(h.controls.statusText, QStringLiteral("Ecriture du fichier a.wav"));
        EXPECT_EQ(h.controls.statusColour, Bleu);
        EXPECT_FALSE(h.controls.buttonEnabled(Button::Convertir));
        EXPECT_FALSE(h.controls.buttonEnabled(Button::Abandon));
        EXPECT_TRUE(h.recorder.isRecording());
        EXPECT_TRUE(h.recorder.savedFiles().isEmpty());
    };
    const auto before = h.clock.now();
    h.endPlayback();

    // 5 steps of 120 ms are the first to reach half a second.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(h.clock.now() - before, 600ms);
    EXPECT_EQ(h.recorder.savedFiles().size(), 1);
}

TEST(RunTest, PauseIsMeasuredAsElapsedTimeWhateverTheClockReads)
{
    // Just before midnight on a time-of-day clock; the monotonic clock does
    // not wrap, so the pause ends half a second later all the same.
    Harness h;
    h.clock.advance(23h + 59min + 59s + 800ms);
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.conversion->convertirClick();
    h.controls.clockStep = 100ms;
    const auto before = h.clock.now();
    h.endPlayback();
    EXPECT_EQ(h.clock.now() - before, 500ms);
    EXPECT_EQ(h.controls.processEventsCalls, 5);
}

// How long the window is asked to sleep at each look at the clock, for
// clocks that move at different paces while it sleeps.
struct PauseWaits {
    const char *title;
    std::chrono::nanoseconds clockStep; // how far the clock moves during each wait
    std::vector<std::chrono::milliseconds> waits;
};

void PrintTo(const PauseWaits &c, std::ostream *os)
{
    *os << c.title;
}

class PauseWaitTest : public ::testing::TestWithParam<PauseWaits> {};

TEST_P(PauseWaitTest, SleepsUntilTheEndOrAShortStepAndNeverForNothing)
{
    const PauseWaits &c = GetParam();
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.conversion->convertirClick();
    h.controls.clockStep = c.clockStep;
    const auto before = h.clock.now();
    h.endPlayback();

    EXPECT_EQ(h.controls.waits, c.waits);
    EXPECT_GE(h.clock.now() - before, 500ms);
    EXPECT_LT(h.clock.now() - before, 500ms + c.clockStep);
    EXPECT_EQ(h.recorder.savedFiles().size(), 1);
}

// Runs of equal waits, in order: {count, wait}, ...
std::vector<std::chrono::milliseconds>
waitRuns(std::initializer_list<std::pair<std::size_t, std::chrono::milliseconds>> runs)
{
    std::vector<std::chrono::milliseconds> waits;
    for (const auto &[count, wait] : runs)
        waits.insert(waits.end(), count, wait);
    return waits;
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, PauseWaitTest,
    ::testing::Values(
        // Steps of 7 ms: 10 ms at a time, then exactly the 3 ms that are left.
        PauseWaits{"slower than the step", 7ms, waitRuns({{71, 10ms}, {1, 3ms}})},
        // The engine's clock rendering as fast as it can: half a second passes
        // in a few waits of the short step.
        PauseWaits{"far faster", 120ms, waitRuns({{5, 10ms}})},
        // A fraction of a millisecond left is still waited for, never 0 ms
        // (which would spin).
        PauseWaits{"a fraction left", 499'600us, waitRuns({{1, 10ms}, {1, 1ms}})}),
    [](const ::testing::TestParamInfo<PauseWaits> &info) {
        std::string name = info.param.title;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

struct Source {
    const char *name;
    qint32 milliseconds; // -1: the file does not exist
};

struct RunCase {
    const char *title;
    std::vector<Source> sources;
    std::vector<const char *> saved;   // result names, in order
    std::vector<const char *> refused; // source names in Anom.log, in order
    const char *lastResult;            // ficwav at the end
};

void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.title;
}

class RunTableTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTableTest, ConvertsGoodFilesAndLogsTheOthers)
{
    const RunCase &c = GetParam();
    Harness h;
    for (const Source &s : c.sources) {
        if (s.milliseconds < 0)
            h.addMissingSource(QString::fromUtf8(s.name));
        else
            h.addSource(QString::fromUtf8(s.name), s.milliseconds);
    }
    h.conversion->convertirClick();
    h.runToEnd();

    QStringList saved;
    for (const char *name : c.saved)
        saved.append(h.wavPath(QString::fromUtf8(name)));
    EXPECT_EQ(h.recorder.savedFiles(), saved);
    EXPECT_EQ(h.sequencer.commands().count(QStringLiteral("play")), qsizetype(c.saved.size()));

    QByteArray log;
    for (const char *name : c.refused)
        log += QFile::encodeName(h.sourcePath(QString::fromUtf8(name)))
               + " illisible, vide ou trop long\r\n";
    EXPECT_EQ(h.anomalyLog(), log);

    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
    EXPECT_EQ(h.vars().ficwav, QString::fromUtf8(c.lastResult));
    EXPECT_EQ(h.vars().ikf, qint16(c.sources.size()));
    EXPECT_EQ(h.controls.sliderValue, int(c.sources.size()));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::ToutSelectionner));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::ToutDeselectionner));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Abandon));
    EXPECT_EQ(h.controls.buttonEnabled(Button::Convertir), !c.saved.empty());
    EXPECT_EQ(h.controls.pointer, PointerDefault);
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunTableTest,
    ::testing::Values(
        RunCase{"AllGood",
                {{"a.mid", 1'000}, {"b.kar", 61'000}, {"c.rmi", 3'000}},
                {"a.wav", "b.wav", "c.wav"},
                {},
                "c.wav"},
        RunCase{"AllRefused",
                {{"empty.mid", 0}, {"short.mid", 999}, {"long.mid", 61 * 60'000}},
                {},
                {"empty.mid", "short.mid", "long.mid"},
                "long.wav"},
        RunCase{"LastRefused", {{"a.mid", 5'000}, {"bad.mid", 0}}, {"a.wav"}, {"bad.mid"}, "bad.wav"},
        RunCase{"Duplicates",
                {{"a.mid", 5'000}, {"a.mid", 5'000}},
                {"a.wav", "a.wav"},
                {},
                "a.wav"},
        // The test is on whole minutes: 60 min 59 s passes, 61 min does not.
        RunCase{"SixtyMinutesBoundary",
                {{"under.mid", 60 * 60'000 + 59'999}, {"over.mid", 61 * 60'000}},
                {"under.wav"},
                {"over.mid"},
                "over.wav"},
        // Lengths beyond the 16-bit counter must not wrap into short files:
        // 65541 s would read as 5 s and 98304 s as 32768 s, then -32768.
        RunCase{"BeyondTheCounter",
                {{"32767.mid", 32'767'000},
                 {"32768.mid", 32'768'000},
                 {"65541.mid", 65'541'000},
                 {"max.mid", 2'147'483'647},
                 {"ok.mid", 1'000}},
                {"ok.wav"},
                {"32767.mid", "32768.mid", "65541.mid", "max.mid"},
                "ok.wav"},
        RunCase{"MissingAndUnnamedSourcesAreRefused",
                {{"a.mid", 5'000}, {"gone.mid", -1}, {"README", 5'000}, {"b.mid", 5'000}},
                {"a.wav", "b.wav"},
                {"gone.mid", "README"},
                "b.wav"},
        RunCase{"LastMissing", {{"a.mid", 5'000}, {"gone.mid", -1}}, {"a.wav"}, {"gone.mid"}, ""},
        RunCase{"NamesWithTwoDots", {{"Song.v2.MID", 5'000}}, {"Song.v2.wav"}, {}, "Song.v2.wav"}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.title); });

TEST(RunTest, RefusedFileKeepsTheRecorderRecordingUntilTheNextFile)
{
    Harness h;
    h.addSource(QStringLiteral("bad.mid"), 0);
    const QString good = h.addSource(QStringLiteral("good.mid"), 2'000);
    h.conversion->convertirClick();

    // The refused file's recording is dropped by the close of the next file's
    // preparation; the refused file's sequencer stays open until the next Open.
    const QStringList recorder = h.recorder.commands();
    EXPECT_EQ(recorder, (QStringList{QStringLiteral("close"), QStringLiteral("open"),
                                     QStringLiteral("record"), QStringLiteral("close"),
                                     QStringLiteral("open"), QStringLiteral("record")}));
    EXPECT_EQ(h.sequencer.commands(),
              (QStringList{QStringLiteral("Open"), QStringLiteral("Open"), QStringLiteral("play")}));
    EXPECT_EQ(h.sequencer.openFile(), good);
}

TEST(RunTest, LastRefusedFileLeavesItsLabelsAndEndsTheRun)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 5'000);
    h.addSource(QStringLiteral("une chanson vide avec un nom long.mid"), 0);
    h.conversion->convertirClick();
    h.endPlayback();
    // The end of the run follows the refusal at once, without clearing.
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 00 : 00"));
    EXPECT_EQ(h.controls.label2, QStringLiteral("une chanson vide ave"));
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
}

// Results saved with stretches the input never delivered are named in red at
// the end of the run; a run without any ends in blue again.
TEST(RunTest, ResultsWithGapsAreNamedInRedAtTheEnd)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.addSource(QStringLiteral("c.mid"), 2'000);
    h.recorder.setGapsWhenSavedAs(h.wavPath(QStringLiteral("a.wav")), 1);
    h.recorder.setGapsWhenSavedAs(h.wavPath(QStringLiteral("c.wav")), 3);
    h.conversion->convertirClick();
    h.runToEnd();
    EXPECT_EQ(h.recorder.savedFiles().size(), 3);
    EXPECT_EQ(h.controls.statusText,
              QStringLiteral("Travail terminé, mais l'enregistrement a des trous dans a.wav, c.wav"));
    EXPECT_EQ(h.controls.statusColour, Rouge);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));

    h.recorder.setGapsWhenSavedAs(h.wavPath(QStringLiteral("a.wav")), 0);
    h.recorder.setGapsWhenSavedAs(h.wavPath(QStringLiteral("c.wav")), 0);
    h.conversion->convertirClick();
    h.runToEnd();
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
}

TEST(RunTest, EmptySelection)
{
    Harness h;
    h.conversion->convertirClick();
    EXPECT_EQ(h.controls.statusText, QStringLiteral("Aucun fichier n'est sélectionné"));
    EXPECT_EQ(h.controls.statusColour, Rouge);
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::ToutSelectionner));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::ToutDeselectionner));
    EXPECT_FALSE(h.controls.ssCommand9Visible);
    EXPECT_EQ(h.controls.sliderMaximum, 0);
    EXPECT_TRUE(h.sequencer.calls().isEmpty());
    EXPECT_TRUE(h.recorder.calls().isEmpty());
    EXPECT_TRUE(h.volume.calls().isEmpty());
}

TEST(RunTest, OptionsAreReadAgainForEveryFile)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.addSource(QStringLiteral("c.mid"), 2'000);
    h.conversion->convertirClick();
    h.controls.setOptions(false, true, 44);
    h.endPlayback();
    h.controls.setOptions(true, true, 0);
    h.endPlayback();
    h.endPlayback();

    QStringList templates;
    for (const QString &call : h.recorder.calls()) {
        if (call.contains(QStringLiteral("/EchWav/")))
            templates.append(call.section(QLatin1Char('/'), -1));
    }
    EXPECT_EQ(templates, (QStringList{QStringLiteral("m822.wav"), QStringLiteral("s1644.wav"),
                                      QStringLiteral("m1648.wav")}));
    EXPECT_EQ(h.vars().opt, QStringLiteral("m1648.wav"));
}

TEST(RunTest, WithoutTemplateFolderEveryFileSaysExecutionImpossible)
{
    Harness h;
    h.vars().chsamp.clear();
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("bad.mid"), 0);
    h.addSource(QStringLiteral("c.mid"), 2'000);
    h.conversion->convertirClick();
    h.runToEnd();

    EXPECT_EQ(h.controls.log.count(QStringLiteral("Status=Exécution impossible|4")), 3);
    // The recorder is never prepared, so it has nothing to record or save;
    // the files' other steps run all the same.
    EXPECT_TRUE(h.volume.calls().isEmpty());
    EXPECT_FALSE(h.recorder.commands().contains(QStringLiteral("open")));
    EXPECT_EQ(h.recorder.commands().count(QStringLiteral("record")), 3);
    EXPECT_EQ(h.sequencer.commands().count(QStringLiteral("play")), 2);
    EXPECT_TRUE(h.recorder.savedFiles().isEmpty());
    EXPECT_EQ(h.anomalyLog(),
              QFile::encodeName(h.sourcePath(QStringLiteral("bad.mid")))
                  + " illisible, vide ou trop long\r\n");
    // No result was written, so the run does not claim it was; nor does it
    // blame the output folder, which was never written to.
    EXPECT_EQ(h.controls.statusText, QStringLiteral("Travail terminé, mais des fichiers wav n'ont pas été écrits"));
    EXPECT_FALSE(h.controls.log.join(QLatin1Char('\n')).contains(QStringLiteral("Impossible d'écrire")));
    EXPECT_EQ(h.controls.statusColour, Rouge);
}

TEST(RunTest, AnomalyLogHoldsThePathsOwnBytesAndIsAppended)
{
    Harness h;
    {
        QFile previous(h.chemin() + QStringLiteral("Anom.log"));
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("earlier line\r\n");
    }
    const QString name = QStringLiteral("Chœur d'été – 日本の歌.mid");
    h.addSource(name, 0);
    h.conversion->convertirClick();

    QByteArray expected = "earlier line\r\n";
    expected += QFile::encodeName(h.sourcesDir);
    expected += "Ch\xc5\x93ur d'\xc3\xa9t\xc3\xa9 \xe2\x80\x93 "
                "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe6\xad\x8c.mid";
    expected += " illisible, vide ou trop long\r\n";
    EXPECT_EQ(h.anomalyLog(), expected);
}

} // namespace
} // namespace conversion::testing
