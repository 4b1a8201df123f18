#include "tests/conversion/harness.h"

#include "conversion/controls.h"

#include <gtest/gtest.h>

#include <functional>

namespace conversion::testing {
namespace {

enum class State { Idle, FirstFile, LaterFile, Pause, Listening, ListeningEnded };
enum class Action { Abandon, Quitter, Unload };

const QString kInterrupted = QStringLiteral("Travail interrompu. Fichier wav incomplet sauvegardé");

// What the devices and volumes are told by the stop-all.
QStringList stopAll()
{
    return {QStringLiteral("waveOutSetVolume(0, 0xFFFFFFFF)"),
            QStringLiteral("midiOutSetVolume(1, 0xFFFFFFFF)"),
            QStringLiteral("MMControl1.Command=stop"),
            QStringLiteral("MMControl2.Command=stop"),
            QStringLiteral("MMControl1.Command=close"),
            QStringLiteral("MMControl2.Command=close")};
}

// The save of the conversion branch of "Abandon", then its stop-all.
QStringList abandonConversion(const QString &wav)
{
    return QStringList{QStringLiteral("MMControl2.FileName=") + wav,
                       QStringLiteral("MMControl2.Command=save"),
                       QStringLiteral("MMControl2.Command=stop")}
           + stopAll();
}

QStringList deviceCalls(const QStringList &journal)
{
    QStringList calls;
    for (const QString &entry : journal) {
        if (entry.startsWith(QLatin1String("MMControl")) || entry.contains(QLatin1String("SetVolume")))
            calls.append(entry);
    }
    return calls;
}

struct Expected {
    QStringList devices; // calls on the devices and volumes made by the action
    QStringList saved;   // every result saved, the run's included
    QString status;
    int colour;
    bool listEmpty;
    std::array<bool, 6> buttons; // SSCommand1, 2, 3, 5, 8 at indexes 1 to 5
    int pointer;
    qint16 aiglec;
};

struct Case {
    State state;
    Action action;
};

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    static const char *states[] = {"Idle", "FirstFile", "LaterFile",
                                   "Pause", "Listening", "ListeningEnded"};
    static const char *actions[] = {"Abandon", "Quitter", "Unload"};
    return std::string(actions[int(info.param.action)]) + "_" + states[int(info.param.state)];
}

void PrintTo(const Case &c, std::ostream *os)
{
    *os << caseName(::testing::TestParamInfo<Case>(c, 0));
}

class AbortTableTest : public ::testing::TestWithParam<Case> {
protected:
    void act(Action action)
    {
        h.journal.clear();
        switch (action) {
        case Action::Abandon:
            h.conversion->abandonClick();
            break;
        case Action::Quitter:
            h.conversion->quitterClick();
            break;
        case Action::Unload:
            h.controls.closeMainWindow();
            break;
        }
    }

    // Brings the harness to the state and runs the action there.
    void reach(State state, Action action)
    {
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
            h.endPlayback();
            act(action);
            return;
        case State::Pause:
            h.conversion->convertirClick();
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
            h.recorder.setLength(h.wavPath(QStringLiteral("b.wav")), 3'000);
            h.conversion->ecouterClick();
            for (int i = 0; i < (state == State::Listening ? 2 : 4); ++i)
                h.recorder.emitStatusUpdate();
            act(action);
            return;
        }
    }

    Expected expected(State state, Action action) const
    {
        const QString wavA = h.wavPath(QStringLiteral("a.wav"));
        const QString wavB = h.wavPath(QStringLiteral("b.wav"));
        const bool listening = state == State::Listening || state == State::ListeningEnded;
        Expected e;
        if (action == Action::Unload) {
            e.devices = stopAll();
            switch (state) {
            case State::Idle:
                e = {e.devices, {}, QString(), 0, false, {false, true, true, true, false, false}, 0, 0};
                break;
            case State::FirstFile:
                e = {e.devices, {}, QStringLiteral("Lecture du fichier ci-dessus en cours"), Cyan,
                     false, {false, false, false, false, true, false}, PointerArrowHourglass, 0};
                break;
            case State::LaterFile:
                e = {e.devices, {wavA}, QStringLiteral("Lecture du fichier ci-dessus en cours"), Cyan,
                     false, {false, false, false, true, true, false}, PointerArrowHourglass, 0};
                break;
            case State::Pause:
                // The recording of the finished file is dropped with the window.
                e = {e.devices, {}, QStringLiteral("Ecriture du fichier a.wav"), Bleu,
                     false, {false, false, false, false, false, false}, PointerArrowHourglass, 0};
                break;
            case State::Listening:
            case State::ListeningEnded:
                e = {e.devices, {wavA, wavB}, h.completion(), Bleu, false,
                     {false, false, false, false, true, false},
                     state == State::Listening ? PointerHourglass : PointerDefault, 1};
                break;
            }
            return e;
        }
        if (listening) {
            e = {stopAll(), {wavA, wavB}, h.completion(), Bleu, false,
                 {false, false, false, false, true, true}, PointerDefault, 0};
        } else {
            QStringList saved;
            QString wav = h.wavPath(QString());
            if (state == State::FirstFile || state == State::Pause) {
                saved = {wavA};
                wav = wavA;
            } else if (state == State::LaterFile) {
                saved = {wavA, wavB};
                wav = wavB;
            }
            e = {abandonConversion(wav), saved, kInterrupted, Bleu, true,
                 {false, true, true, true, false, true}, PointerDefault, 0};
        }
        if (action == Action::Quitter)
            e.devices += stopAll();
        return e;
    }

    Harness h;
    QString a;
};

TEST_P(AbortTableTest, StopsEverythingAsTheStateRequires)
{
    const Case c = GetParam();
    reach(c.state, c.action);
    const Expected e = expected(c.state, c.action);

    EXPECT_EQ(deviceCalls(h.journal), e.devices);
    EXPECT_EQ(h.recorder.savedFiles(), e.saved);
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
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_EQ(h.volume.waveVolume(), 0xFFFFFFFFu);
    EXPECT_EQ(h.volume.midiVolume(), 0xFFFFFFFFu);
    EXPECT_EQ(h.controls.mainWindowClosed, c.action == Action::Abandon ? 0 : 1);
    EXPECT_EQ(h.controls.secondaryWindowsClosed, c.action == Action::Quitter ? 1 : 0);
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

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Action action : {Action::Abandon, Action::Quitter, Action::Unload})
        for (State state : {State::Idle, State::FirstFile, State::LaterFile, State::Pause,
                            State::Listening, State::ListeningEnded})
            cases.push_back({state, action});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(States, AbortTableTest, ::testing::ValuesIn(allCases()), caseName);

TEST(AbortTest, PartialResultThatCannotBeSavedIsToldInRed)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 5'000);
    h.conversion->convertirClick();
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
    h.sequencer.emitDone();

    // Its save finds the recorder closed, which is no lost result, and the
    // run has no next file.
    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("a.wav"))});
    EXPECT_TRUE(h.journal.contains(QStringLiteral("Status=Ecriture du fichier a.wav|1")));
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Abandon));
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
    h.controls.onProcessEvents = [&] {
        h.controls.onProcessEvents = nullptr;
        h.conversion->abandonClick();
        h.addSource(QStringLiteral("c.mid"), 5'000);
        h.conversion->convertirClick();
    };
    h.endPlayback();

    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("a.wav"))});
    EXPECT_EQ(h.sequencer.openFile(), h.sourcePath(QStringLiteral("c.mid")));
    EXPECT_TRUE(h.sequencer.isPlaying());
    EXPECT_TRUE(h.recorder.isRecording());
    EXPECT_EQ(h.controls.statusText, QStringLiteral("Lecture du fichier ci-dessus en cours"));
    EXPECT_EQ(h.vars().ficwav, QStringLiteral("c.wav"));
    EXPECT_EQ(h.vars().idb, 1);
    EXPECT_EQ(h.vars().ikf, 1);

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
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 00 : 01"));
}

} // namespace
} // namespace conversion::testing
