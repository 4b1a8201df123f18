/*
 * Plays back a finished conversion through the fake recorder and checks what listening does to the
 * devices, the volume, the labels and the buttons. Each test builds its own Harness, runs a
 * conversion to its end, tells the recorder how long the result lasts or that it cannot be opened,
 * then clicks "Ecouter". Listening moves on when emitStatusUpdate() delivers a tick, so elapsed
 * seconds are counted in ticks. The harness's journal puts the steps of the devices, the volume
 * and the controls in one list, which lets their order be compared.
 */
#include "tests/conversion/harness.h"

#include "conversion/controls.h"

#include <gtest/gtest.h>

namespace conversion::testing {
namespace {

// A run of one file, ended, so that "Ecouter" is enabled on its result.
void convertOne(Harness &h, const QString &name)
{
    h.addSource(name, 4'000);
    h.conversion->convertirClick();
    h.runToEnd();
    // The run's own steps are dropped, so that a later comparison of the journal sees listening
    // alone.
    h.journal.clear();
}

TEST(ListeningTest, ThreeSecondResultIsStoppedOnTheFourthTick)
{
    Harness h;
    convertOne(h, QStringLiteral("a.mid"));
    const QString wav = h.wavPath(QStringLiteral("a.wav"));
    // 3999 ms must count as 3 whole seconds: rsap and the duration label below both show 3, where
    // rounding would give 4.
    h.recorder.setLength(wav, 3'999);

    h.conversion->ecouterClick();
    // The list is compared whole, so the order counts as much as the content. The wave volume goes
    // back to full first because a run plays with it at zero, and the result would be silent
    // otherwise.
    const QStringList expected = {QStringLiteral("waveOutSetVolume(0, 0xFFFFFFFF)"),
                                  QStringLiteral("Button3=off"),
                                  QStringLiteral("Button5=on"),
                                  QStringLiteral("MMControl2.Command=close"),
                                  QStringLiteral("MMControl2.FileName=") + wav,
                                  QStringLiteral("MMControl2.Command=open"),
                                  QStringLiteral("MMControl2.TimeFormat=0"),
                                  QStringLiteral("Label2=") + QString(9, QLatin1Char(' '))
                                      + QStringLiteral("a.wav"),
                                  QStringLiteral("Label5=Durée = 00 : 03"),
                                  QStringLiteral("MMControl2.UpdateInterval=1000"),
                                  QStringLiteral("MMControl2.Command=play"),
                                  QStringLiteral("Button8=off"),
                                  QStringLiteral("Pointer=11")};
    EXPECT_EQ(h.journal, expected);
    EXPECT_EQ(h.vars().aiglec, 1);
    EXPECT_EQ(h.vars().rsap, 3);
    EXPECT_EQ(h.vars().sap, 0);
    EXPECT_TRUE(h.recorder.isPlaying());
    EXPECT_EQ(h.volume.waveVolume(), 0xFFFFFFFFu);

    // With rsap at 3, the ticks that count 1, 2 and 3 leave the device playing; the stop comes on
    // the one after.
    for (int tick = 1; tick <= 3; ++tick) {
        h.recorder.emitStatusUpdate();
        EXPECT_EQ(h.controls.label3, QStringLiteral("  00 : 0%1").arg(tick));
        EXPECT_TRUE(h.recorder.isPlaying()) << tick;
    }
    h.journal.clear();
    h.recorder.emitStatusUpdate();
    EXPECT_EQ(h.journal, (QStringList{QStringLiteral("Pointer=0"),
                                      QStringLiteral("MMControl2.Command=stop"),
                                      QStringLiteral("MMControl2.Command=close")}));
    EXPECT_FALSE(h.recorder.isOpen());
    // The stopping tick does not advance the time shown.
    EXPECT_EQ(h.controls.label3, QStringLiteral("  00 : 03"));

    // Ended by the tick, listening leaves its flag and buttons as they are.
    EXPECT_EQ(h.vars().aiglec, 1);
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Abandon));
    // The interval is not reset by the stop, so more ticks can still arrive.
    EXPECT_EQ(h.recorder.updateInterval(), 1000);

    // Further ticks repeat the stop on the closed device, to no effect.
    h.journal.clear();
    h.recorder.emitStatusUpdate();
    EXPECT_EQ(h.journal, (QStringList{QStringLiteral("Pointer=0"),
                                      QStringLiteral("MMControl2.Command=stop"),
                                      QStringLiteral("MMControl2.Command=close")}));
    // The journal holds commands that failed too, so the entries above do not mean that the closed
    // device obeyed them.
    EXPECT_FALSE(h.recorder.lastCommandSucceeded());
}

// A file that cannot be opened counts as 0 seconds long, so rsap is 0 and the first tick already
// finds the time used up.
TEST(ListeningTest, ResultThatCannotBeOpenedStopsOnTheFirstTick)
{
    // The last file was refused: its result name was never saved.
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 4'000);
    h.addSource(QStringLiteral("vide.mid"), 0);
    h.conversion->convertirClick();
    h.runToEnd();
    ASSERT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    h.recorder.setUnopenable(h.wavPath(QStringLiteral("vide.wav")));

    h.conversion->ecouterClick();
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 00 : 00"));
    EXPECT_EQ(h.vars().rsap, 0);
    EXPECT_EQ(h.controls.pointer, PointerHourglass);
    h.journal.clear();
    h.recorder.emitStatusUpdate();
    EXPECT_EQ(h.journal, (QStringList{QStringLiteral("Pointer=0"),
                                      QStringLiteral("MMControl2.Command=stop"),
                                      QStringLiteral("MMControl2.Command=close")}));
}

TEST(ListeningTest, LongNameIsShownWithItsFirstLetterRaised)
{
    Harness h;
    convertOne(h, QStringLiteral("ouverture de la flûte enchantée.mid"));
    h.recorder.setLength(h.wavPath(QStringLiteral("ouverture de la flûte enchantée.wav")), 125'000);
    h.conversion->ecouterClick();
    // The label keeps the first 20 characters, with no padding. The short "a.wav" of the first
    // test is padded instead and keeps its small letter.
    EXPECT_EQ(h.controls.label2, QStringLiteral("Ouverture de la flût"));
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 02 : 05"));
}

TEST(ListeningTest, AbandonThenEcouterAgain)
{
    Harness h;
    convertOne(h, QStringLiteral("a.mid"));
    h.recorder.setLength(h.wavPath(QStringLiteral("a.wav")), 10'000);
    h.conversion->ecouterClick();
    h.recorder.emitStatusUpdate();
    h.conversion->abandonClick();
    // Unlike an end reached by a tick, abandoning clears the flag and gives "Ecouter" back.
    EXPECT_EQ(h.vars().aiglec, 0);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.recorder.isOpen());

    h.conversion->ecouterClick();
    // The first listening had counted one second. Without this return to 0, the next tick would
    // show 00 : 02 instead of 00 : 01.
    EXPECT_EQ(h.vars().sap, 0);
    EXPECT_TRUE(h.recorder.isPlaying());
    h.recorder.emitStatusUpdate();
    EXPECT_EQ(h.controls.label3, QStringLiteral("  00 : 01"));
}

} // namespace
} // namespace conversion::testing
