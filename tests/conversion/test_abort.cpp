/*
 * Checks what is left after a conversion is stopped: saved files, status, buttons, pointer,
 * volumes and device states. The table test crosses the states of a run with the ways to stop it:
 * reach() drives a harness to the state and calls act() there, then the outcome is compared with
 * what expected() gives for the same pair. Separate tests cover a partial result that cannot be
 * saved, an end of playback reported after the abort, a new run started inside the pause, and
 * listening to a partial result.
 */
#include "tests/conversion/harness.h"

#include "conversion/controls.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <functional>

namespace conversion::testing {
namespace {

// The order must match the name table in caseName(), which is indexed by enumerator value. Pause
// is the wait inside the handler of a finished playback; ListeningEnded is a playback of the
// result that has run past its length.
enum class State { Idle, FirstFile, LaterFile, Pause, Listening, ListeningEnded };
// Also an index into a name table of caseName(), so the order matters here too.
enum class Action { Abandon, Quitter, Unload };

const QString kInterrupted = QStringLiteral("Travail interrompu. Fichier wav incomplet sauvegardé");

// What must hold after the action. expected() fills it with positional braces, so a field added or
// moved here changes the meaning of every initialiser there.
struct Expected {
    QStringList saved; // every result saved, the run's included, each the next recording
    QString status;
    int colour;
    bool listEmpty;
    // Index 0 is never compared; it is there so that the other indexes can start at 1.
    std::array<bool, 6> buttons; // SSCommand1, 2, 3, 5, 8 at indexes 1 to 5
    int pointer;
    qint16 aiglec;
};

struct Case {
    State state;
    Action action;
};

// Gives names such as Quitter_LaterFile. GoogleTest needs them unique within the suite and without
// spaces or punctuation, which is why they are built from fixed identifiers.
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    static const char *states[] = {"Idle", "FirstFile", "LaterFile", "Pause", "Listening", "ListeningEnded"};
    static const char *actions[] = {"Abandon", "Quitter", "Unload"};
    return std::string(actions[int(info.param.action)]) + "_" + states[int(info.param.state)];
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of its raw bytes. The index 0 is a filler, as caseName() reads only the parameter.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << caseName(::testing::TestParamInfo<Case>(c, 0));
}

// Each case gets a new harness, so no state passes from one to the next.
class AbortTableTest : public ::testing::TestWithParam<Case> {
protected:
    // Clears the journal and notes how many commands each device has received just before acting.
    // The test body skips that many, so a stop or close given while reaching the state cannot pass
    // for one caused by the action.
    void act(Action action)
    {
        h.journal.clear();
        sequencerCommandsBefore = h.sequencer.commands().size();
        recorderCommandsBefore = h.recorder.commands().size();
        switch (action) {
        case Action::Abandon:
            h.conversion->abandonClick();
            break;
        case Action::Quitter:
            h.conversion->quitterClick();
            break;
        case Action::Unload:
            // Goes through the closing of the window, which the harness ties to the conversion's
            // unload, rather than calling unload() directly.
            h.controls.closeMainWindow();
            break;
        }
    }

    // Brings the harness to the state and runs the action there.
    void reach(State state, Action action)
    {
        // Two sources are needed: the first gives a file with another still to come, the second is
        // the later file.
        a = h.addSource(QStringLiteral("a.mid"), 5'000);
        h.addSource(QStringLiteral("b.mid"), 5'000);
        switch (state) {
        case State::Idle:
            act(action);
            return;
        case State::FirstFile:
            h.conversion->convertirClick();
            act(action);
            return;
        case State::LaterFile:
            h.conversion->convertirClick();
            // The handler of this end saves a.wav and starts b.mid, so the action falls in the
            // second recording.
            h.endPlayback();
            act(action);
            return;
        case State::Pause:
            h.conversion->convertirClick();
            // The pause exists only while endPlayback() is still running its handler, so the
            // action is run from the event processing done inside that wait. When it returns, the
            // handler resumes on a run that has already been stopped.
            h.controls.onProcessEvents = [this, action] {
                h.controls.onProcessEvents = nullptr;
                act(action);
            };
            h.endPlayback();
            return;
        case State::Listening:
        case State::ListeningEnded:
            h.conversion->convertirClick();
            h.runToEnd();
            // The result's length must be known to the fake before listening starts.
            h.recorder.setLength(h.wavPath(QStringLiteral("b.wav")), 3'000);
            h.conversion->ecouterClick();
            // With 3000 ms to play, two ticks leave the playback under way and four take it past
            // its end.
            for (int i = 0; i < (state == State::Listening ? 2 : 4); ++i)
                h.recorder.tick();
            act(action);
            return;
        }
    }

    // Abandon and Quitter share one outcome, while Unload has its own for each state: it saves
    // nothing and leaves the status and the list as the state had them.
    Expected expected(State state, Action action) const
    {
        const QString wavA = h.wavPath(QStringLiteral("a.wav"));
        const QString wavB = h.wavPath(QStringLiteral("b.wav"));
        const bool listening = state == State::Listening || state == State::ListeningEnded;
        Expected e;
        if (action == Action::Unload) {
            switch (state) {
            case State::Idle:
                e = {{}, QString(), 0, false, {false, true, true, true, false, false}, 0, 0};
                break;
            case State::FirstFile:
                e = {{},
                     QStringLiteral("Lecture du fichier ci-dessus en cours"),
                     Cyan,
                     false,
                     {false, false, false, false, true, false},
                     PointerArrowHourglass,
                     0};
                break;
            case State::LaterFile:
                // a.wav was saved when its playback ended, before the action; the partial
                // recording of b.mid is not saved by an unload.
                e = {{wavA},
                     QStringLiteral("Lecture du fichier ci-dessus en cours"),
                     Cyan,
                     false,
                     {false, false, false, true, true, false},
                     PointerArrowHourglass,
                     0};
                break;
            case State::Pause:
                // The recording of the finished file is dropped with the window.
                e = {{},    QStringLiteral("Ecriture du fichier a.wav"), Bleu,
                     false, {false, false, false, false, false, false},  PointerArrowHourglass,
                     0};
                break;
            case State::Listening:
            case State::ListeningEnded:
                // Both results date from the finished run. The pointer alone tells the two states
                // apart: still an hourglass while the result plays, back to the default once it
                // has ended.
                e = {{wavA, wavB},
                     h.completion(),
                     Bleu,
                     false,
                     {false, false, false, false, true, false},
                     state == State::Listening ? PointerHourglass : PointerDefault,
                     1};
                break;
            }
            return e;
        }
        // Stopping a listening interrupts no conversion, so the results, the completion message
        // and the list all stay.
        if (listening)
            return {
                {wavA, wavB}, h.completion(), Bleu, false, {false, false, false, false, true, true}, PointerDefault, 0};
        // The recording so far saved under the current file's result name;
        // before any file, a save to a recorder that holds nothing, to no effect.
        QStringList saved;
        // In the pause the playback of a.mid is over but its recording is not saved yet, so the
        // action saves it, just as for a first file cut short.
        if (state == State::FirstFile || state == State::Pause)
            saved = {wavA};
        else if (state == State::LaterFile)
            saved = {wavA, wavB};
        // Idle gives the same message and empties the list too, although nothing was running.
        return {saved, kInterrupted, Bleu, true, {false, true, true, true, false, true}, PointerDefault, 0};
    }

    Harness h;
    QString a;
    qsizetype sequencerCommandsBefore = 0;
    qsizetype recorderCommandsBefore = 0;
};

TEST_P(AbortTableTest, StopsEverythingAsTheStateRequires)
{
    const Case c = GetParam();
    reach(c.state, c.action);
    const Expected e = expected(c.state, c.action);

    // Compares the order of the saves and any repeats, which the folder listing below cannot show.
    EXPECT_EQ(h.recorder.savedFiles(), e.saved);
    QStringList results;
    for (int i = 0; i < e.saved.size(); ++i) {
        results.append(QFileInfo(e.saved[i]).fileName());
        // Ties each file to its own recording: for LaterFile, a.wav must hold recording 1 and
        // b.wav recording 2.
        EXPECT_EQ(h.result(results.last()), h.recording(i + 1)) << results.last().toStdString();
    }
    // Nothing else may be left in the folder. The two lists can be compared directly because the
    // saves happen in name order.
    EXPECT_EQ(h.results(), results);
    EXPECT_EQ(h.controls.statusText, e.status);
    EXPECT_EQ(h.controls.statusColour, e.colour);
    EXPECT_EQ(h.controls.list.isEmpty(), e.listEmpty);
    EXPECT_EQ(h.controls.buttonEnabled(Button::ToutSelectionner), e.buttons[1]) << "Tout sélectionner";
    EXPECT_EQ(h.controls.buttonEnabled(Button::ToutDeselectionner), e.buttons[2]) << "Tout désélectionner";
    EXPECT_EQ(h.controls.buttonEnabled(Button::Convertir), e.buttons[3]) << "Convertir";
    EXPECT_EQ(h.controls.buttonEnabled(Button::Abandon), e.buttons[4]) << "Abandon";
    EXPECT_EQ(h.controls.buttonEnabled(Button::Ecouter), e.buttons[5]) << "Ecouter";
    EXPECT_EQ(h.controls.pointer, e.pointer);
    EXPECT_EQ(h.vars().aiglec, e.aiglec);
    EXPECT_EQ(h.controls.label2, QString());
    EXPECT_EQ(h.controls.label3, QString());
    EXPECT_EQ(h.controls.label5, QString());
    // Everything stopped and closed, both outputs at full volume: the stop-all
    // stops and closes both devices whatever their state.
    for (const QStringList &given :
         {h.sequencer.commands().mid(sequencerCommandsBefore), h.recorder.commands().mid(recorderCommandsBefore)}) {
        EXPECT_TRUE(given.contains(QStringLiteral("stop")) && given.contains(QStringLiteral("close")))
            << given.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(h.sequencer.isPlaying());
    EXPECT_FALSE(h.recorder.isPlaying());
    EXPECT_FALSE(h.recorder.isRecording());
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_EQ(h.volume.waveVolume(), media::OutputVolume::full);
    EXPECT_EQ(h.volume.midiVolume(), media::OutputVolume::full);
    // Abandon leaves the window open; the other two close it exactly once, and only Quitter closes
    // the secondary windows as well.
    EXPECT_EQ(h.controls.mainWindowClosed, c.action == Action::Abandon ? 0 : 1);
    EXPECT_EQ(h.controls.secondaryWindowsClosed, c.action == Action::Quitter ? 1 : 0);
    // Compared only where Abandon cut a conversion short, not when idle or listening.
    if (c.action == Action::Abandon && c.state != State::Idle && c.state != State::Listening
        && c.state != State::ListeningEnded) {
        EXPECT_EQ(h.vars().idb, h.vars().ikf);
    }

    // A pause whose run has ended has nothing left to wait for.
    if (c.state == State::Pause) {
        EXPECT_EQ(h.controls.processEventsCalls, 1);
    }

    if (c.action != Action::Abandon) {
        // Once the window is closed, late device events change nothing.
        h.journal.clear();
        h.sequencer.emitStatusUpdate();
        h.sequencer.emitDone();
        h.recorder.emitStatusUpdate();
        EXPECT_TRUE(h.journal.isEmpty()) << h.journal.join(QLatin1Char('\n')).toStdString();
    }
}

// Crosses 3 actions with 6 states, giving 18 cases. A new enumerator must be added here as well as
// to the name tables.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Action action : {Action::Abandon, Action::Quitter, Action::Unload})
        for (State state :
             {State::Idle, State::FirstFile, State::LaterFile, State::Pause, State::Listening, State::ListeningEnded})
            cases.push_back({state, action});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(States, AbortTableTest, ::testing::ValuesIn(allCases()), caseName);

TEST(AbortTest, PartialResultThatCannotBeSavedIsToldInRed)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 5'000);
    h.conversion->convertirClick();
    // Set once the recording is under way, so only the save made by the abort fails. The rest of
    // the abort must still happen: the list is emptied and the buttons are reset.
    h.recorder.setCommandFails(QStringLiteral("save"));
    h.conversion->abandonClick();
    EXPECT_EQ(h.controls.statusText, QStringLiteral("Travail interrompu. Fichier wav incomplet non sauvegardé"));
    EXPECT_EQ(h.controls.statusColour, Rouge);
    EXPECT_TRUE(h.recorder.savedFiles().isEmpty());
    EXPECT_TRUE(h.controls.list.isEmpty());
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Abandon));
}

TEST(AbortTest, LateDoneAfterAbandonEndsTheRunAsWritten)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 5'000);
    h.addSource(QStringLiteral("b.mid"), 5'000);
    h.conversion->convertirClick();
    h.conversion->abandonClick();
    h.journal.clear();
    // The finished handler still runs here, since only an unload makes the conversion deaf to late
    // events.
    h.sequencer.emitDone();

    // Its save finds the recorder closed, which is no lost result, and the
    // run has no next file.
    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("a.wav"))});
    EXPECT_TRUE(h.journal.contains(QStringLiteral("Status=Ecriture du fichier a.wav|1")));
    // The completion message replaces the one about the interrupted run.
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Abandon));
    // The commands were not cleared along with the journal, so this covers the whole test: a.mid
    // was opened once and b.mid never.
    EXPECT_EQ(h.sequencer.commands().count(QStringLiteral("Open")), 1);
}

TEST(AbortTest, NewRunStartedDuringThePauseIsLeftAlone)
{
    // "Abandon" and a new "Convertir" both handled inside the pause: the
    // finished handler must not save or stop the new run's recording.
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 5'000);
    h.addSource(QStringLiteral("b.mid"), 5'000);
    h.conversion->convertirClick();
    // Runs while the handler for a.mid is waiting. Abandon saves a.wav and empties the list, so
    // the new run holds c.mid alone.
    h.controls.onProcessEvents = [&] {
        h.controls.onProcessEvents = nullptr;
        h.conversion->abandonClick();
        h.addSource(QStringLiteral("c.mid"), 5'000);
        h.conversion->convertirClick();
    };
    h.endPlayback();

    // A single save, the one made by Abandon: the resumed handler neither saved a.wav again nor
    // cut the recording of c.mid short.
    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("a.wav"))});
    EXPECT_EQ(h.sequencer.openFile(), h.sourcePath(QStringLiteral("c.mid")));
    EXPECT_TRUE(h.sequencer.isPlaying());
    EXPECT_TRUE(h.recorder.isRecording());
    EXPECT_EQ(h.controls.statusText, QStringLiteral("Lecture du fichier ci-dessus en cours"));
    EXPECT_EQ(h.vars().ficwav, QStringLiteral("c.wav"));
    EXPECT_EQ(h.vars().idb, 1);
    EXPECT_EQ(h.vars().ikf, 1);

    // The new run must still end normally, with its recording saved under its own name.
    h.endPlayback();
    EXPECT_EQ(h.recorder.savedFiles(),
              (QStringList{h.wavPath(QStringLiteral("a.wav")), h.wavPath(QStringLiteral("c.wav"))}));
    EXPECT_EQ(h.controls.statusText, h.completion());
}

TEST(AbortTest, EcouterAfterAbandonPlaysThePartialResult)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 5'000);
    h.conversion->convertirClick();
    h.conversion->abandonClick();
    h.recorder.setLength(h.wavPath(QStringLiteral("a.wav")), 1'500);
    h.conversion->ecouterClick();
    EXPECT_EQ(h.recorder.openFile(), h.wavPath(QStringLiteral("a.wav")));
    EXPECT_TRUE(h.recorder.isPlaying());
    // 1500 ms is shown as one second: the half second is dropped, not rounded up.
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 00 : 01"));
}

} // namespace
} // namespace conversion::testing
