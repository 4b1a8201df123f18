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

using media::DeviceCommand;
using media::MediaDevice;

// A file from its start to the end of the run: what the devices, the volumes
// and the window are left with at each step, and the order of the commands
// that matters.
TEST(RunTest, OneFileFromStartToEnd)
{
    Harness h;
    const QString a = h.addSource(QStringLiteral("a.mid"), 125'400);
    // The recorder records from before the MIDI file is opened, so that
    // nothing of its beginning is lost; the wave output is silent by then.
    bool recordingAtOpen = false;
    quint32 waveVolumeAtPlay = media::OutputVolume::full;
    h.sequencer.onTaken = [&](DeviceCommand command) {
        if (command == DeviceCommand::Open)
            recordingAtOpen = h.recorder.isRecording();
        if (command == DeviceCommand::Play)
            waveVolumeAtPlay = h.volume.waveVolume();
    };

    h.conversion->convertirClick();
    EXPECT_TRUE(recordingAtOpen);
    EXPECT_EQ(waveVolumeAtPlay, 0u);
    EXPECT_EQ(h.volume.midiVolume(), Harness::quietMidi);
    // The recorder, opened on the template of the options chosen, unshared,
    // without waiting or being told of its ends, counting in samples.
    const auto recorderAtOpen = h.recorder.settingsWhenTaken(DeviceCommand::Open);
    ASSERT_TRUE(recorderAtOpen);
    EXPECT_EQ(recorderAtOpen->fileName, h.templatePath(QStringLiteral("m822.wav")));
    EXPECT_FALSE(recorderAtOpen->notify);
    EXPECT_FALSE(recorderAtOpen->wait);
    EXPECT_FALSE(recorderAtOpen->shareable);
    EXPECT_TRUE(h.recorder.isRecording());
    EXPECT_EQ(h.recorder.openFile(), h.templatePath(QStringLiteral("m822.wav")));
    EXPECT_EQ(h.recorder.updateInterval(), 0);
    EXPECT_EQ(h.recorder.timeFormat(), MediaDevice::TimeFormatSamples);
    // The sequencer, opened with "Open" on the source, its length read in
    // milliseconds, plays it to be told of its end, ticking every second.
    EXPECT_TRUE(h.sequencer.commands().contains(QStringLiteral("Open")));
    EXPECT_EQ(h.sequencer.openFile(), a);
    EXPECT_EQ(h.sequencer.timeFormat(), MediaDevice::TimeFormatMilliseconds);
    EXPECT_TRUE(h.sequencer.isPlaying());
    const auto sequencerAtPlay = h.sequencer.settingsWhenTaken(DeviceCommand::Play);
    ASSERT_TRUE(sequencerAtPlay);
    EXPECT_TRUE(sequencerAtPlay->notify);
    EXPECT_EQ(h.sequencer.updateInterval(), 1000);
    // The window.
    EXPECT_FALSE(h.controls.ssCommand9Visible);
    for (Button off : {Button::ToutSelectionner, Button::ToutDeselectionner, Button::Convertir, Button::Ecouter})
        EXPECT_FALSE(h.controls.buttonEnabled(off)) << static_cast<int>(off);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Abandon));
    EXPECT_EQ(h.controls.sliderMaximum, 1);
    EXPECT_EQ(h.controls.sliderValue, 1);
    EXPECT_EQ(h.controls.label2, QString(9, QLatin1Char(' ')) + QStringLiteral("a.mid"));
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 02 : 05"));
    EXPECT_EQ(h.controls.label3, QString()) << "emptied of what it held before";
    EXPECT_EQ(h.controls.pointer, PointerArrowHourglass);
    EXPECT_EQ(h.controls.statusText, QStringLiteral("Lecture du fichier ci-dessus en cours"));
    EXPECT_EQ(h.controls.statusColour, Cyan);

    h.endPlayback();
    // The result, saved under its name, holds the file's recording; the
    // recorder is stopped after the save and the sequencer after its end.
    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("a.wav"))});
    EXPECT_EQ(h.results(), QStringList{QStringLiteral("a.wav")});
    EXPECT_EQ(h.result(QStringLiteral("a.wav")), h.recording(1));
    EXPECT_TRUE(h.recorder.commands().contains(QStringLiteral("stop")));
    EXPECT_TRUE(h.sequencer.commands().contains(QStringLiteral("stop")));
    EXPECT_EQ(h.sequencer.updateInterval(), 0);
    // The end of the run: both devices closed, "Ecouter" and "Convertir"
    // enabled, the labels emptied, the completion in blue.
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Abandon));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::ToutSelectionner));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::ToutDeselectionner));
    EXPECT_EQ(h.controls.label2, QString());
    EXPECT_EQ(h.controls.label3, QString());
    EXPECT_EQ(h.controls.label5, QString());
    EXPECT_EQ(h.controls.pointer, PointerDefault);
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

INSTANTIATE_TEST_SUITE_P(Clocks, PauseWaitTest,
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
    std::vector<const char *> saved; // result names, in order
    std::vector<const char *> refused; // source names in Anom.log, in order
    const char *lastResult; // ficwav at the end
    int lastRecording = 0; // which recording the last result saved holds; 0: not looked at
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
    QStringList names;
    for (const char *name : c.saved) {
        saved.append(h.wavPath(QString::fromUtf8(name)));
        names.append(QString::fromUtf8(name));
    }
    EXPECT_EQ(h.recorder.savedFiles(), saved);
    names.removeDuplicates();
    names.sort();
    EXPECT_EQ(h.results(), names);
    if (c.lastRecording > 0) {
        EXPECT_EQ(h.result(QString::fromUtf8(c.saved.back())), h.recording(c.lastRecording));
    }
    EXPECT_EQ(h.sequencer.commands().count(QStringLiteral("play")), qsizetype(c.saved.size()));

    QByteArray log;
    for (const char *name : c.refused)
        log += QFile::encodeName(h.sourcePath(QString::fromUtf8(name))) + " illisible, vide ou trop long\r\n";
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
    ::testing::Values(RunCase{"AllGood",
                              {{"a.mid", 1'000}, {"b.kar", 61'000}, {"c.rmi", 3'000}},
                              {"a.wav", "b.wav", "c.wav"},
                              {},
                              "c.wav",
                              3},
                      RunCase{"AllRefused",
                              {{"empty.mid", 0}, {"short.mid", 999}, {"long.mid", 61 * 60'000}},
                              {},
                              {"empty.mid", "short.mid", "long.mid"},
                              "long.wav"},
                      RunCase{"LastRefused", {{"a.mid", 5'000}, {"bad.mid", 0}}, {"a.wav"}, {"bad.mid"}, "bad.wav"},
                      // The second result replaces the first.
                      RunCase{"Duplicates", {{"a.mid", 5'000}, {"a.mid", 5'000}}, {"a.wav", "a.wav"}, {}, "a.wav", 2},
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
    const QString bad = h.addSource(QStringLiteral("bad.mid"), 0);
    const QString good = h.addSource(QStringLiteral("good.mid"), 2'000);
    // The next file's preparation finds the sequencer still open on the
    // refused file.
    QString sequencerAtNextPreparation;
    h.recorder.onTaken = [&](DeviceCommand command) {
        if (command == DeviceCommand::Close && h.vars().idb == 2)
            sequencerAtNextPreparation = h.sequencer.openFile();
    };
    h.conversion->convertirClick();

    EXPECT_EQ(sequencerAtNextPreparation, bad);
    // Nothing of the refused file was stopped, saved or played: its recording
    // is dropped by that preparation, and the good file records afresh.
    EXPECT_FALSE(h.recorder.commands().contains(QStringLiteral("stop")));
    EXPECT_FALSE(h.sequencer.commands().contains(QStringLiteral("stop")));
    EXPECT_FALSE(h.sequencer.commands().contains(QStringLiteral("close")));
    EXPECT_EQ(h.sequencer.commands().count(QStringLiteral("play")), 1);
    EXPECT_EQ(h.sequencer.openFile(), good);
    EXPECT_TRUE(h.sequencer.isPlaying());
    EXPECT_TRUE(h.recorder.isRecording());
    h.endPlayback();
    EXPECT_EQ(h.results(), QStringList{QStringLiteral("good.wav")});
    EXPECT_EQ(h.result(QStringLiteral("good.wav")), h.recording(2));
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

// A recording that heard nothing of the synthesiser is no success: the run
// ends in red naming it, before any gaps elsewhere; the next run starts clean.
TEST(RunTest, SilentRecordingsAreNamedInRedAtTheEnd)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.addSource(QStringLiteral("c.mid"), 2'000);
    h.recorder.setGapsWhenSavedAs(h.wavPath(QStringLiteral("a.wav")), 1);
    h.recorder.setSilentWhenSavedAs(h.wavPath(QStringLiteral("b.wav")), true);
    h.recorder.setSilentWhenSavedAs(h.wavPath(QStringLiteral("c.wav")), true);
    h.conversion->convertirClick();
    h.runToEnd();
    EXPECT_EQ(h.recorder.savedFiles().size(), 3);
    EXPECT_EQ(h.controls.statusText,
              QStringLiteral("Travail terminé, mais l'enregistrement est resté muet dans b.wav, c.wav"));
    EXPECT_EQ(h.controls.statusColour, Rouge);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));

    h.recorder.setGapsWhenSavedAs(h.wavPath(QStringLiteral("a.wav")), 0);
    h.recorder.setSilentWhenSavedAs(h.wavPath(QStringLiteral("b.wav")), false);
    h.recorder.setSilentWhenSavedAs(h.wavPath(QStringLiteral("c.wav")), false);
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

    // Each result is recorded in the format of the options as its file started.
    EXPECT_EQ(h.result(QStringLiteral("a.wav")), h.recording(1, QStringLiteral("m822.wav")));
    EXPECT_EQ(h.result(QStringLiteral("b.wav")), h.recording(2, QStringLiteral("s1644.wav")));
    EXPECT_EQ(h.result(QStringLiteral("c.wav")), h.recording(3, QStringLiteral("m1648.wav")));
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
    EXPECT_TRUE(h.results().isEmpty());
    EXPECT_EQ(h.anomalyLog(),
              QFile::encodeName(h.sourcePath(QStringLiteral("bad.mid"))) + " illisible, vide ou trop long\r\n");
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
