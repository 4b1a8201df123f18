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
    h.journal.clear();
}

TEST(ListeningTest, ThreeSecondResultIsStoppedOnTheFourthTick)
{
    Harness h;
    convertOne(h, QStringLiteral("a.mid"));
    const QString wav = h.wavPath(QStringLiteral("a.wav"));
    h.recorder.setLength(wav, 3'999);

    h.conversion->ecouterClick();
    // The recorder plays the result at full wave volume, its length read in
    // milliseconds (in samples it would read 44 times longer), with a tick a
    // second; the MIDI volume is left as it was.
    EXPECT_EQ(h.volume.waveVolume(), media::OutputVolume::full);
    EXPECT_EQ(h.volume.midiVolume(), Harness::quietMidi);
    EXPECT_EQ(h.recorder.openFile(), wav);
    EXPECT_TRUE(h.recorder.isPlaying());
    EXPECT_EQ(h.recorder.timeFormat(), media::MediaDevice::TimeFormatMilliseconds);
    EXPECT_EQ(h.recorder.updateInterval(), 1000);
    EXPECT_EQ(h.controls.label2, QString(9, QLatin1Char(' ')) + QStringLiteral("a.wav"));
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 00 : 03"));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Abandon));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_EQ(h.controls.pointer, PointerHourglass);
    EXPECT_EQ(h.vars().aiglec, 1);
    EXPECT_EQ(h.vars().rsap, 3);
    EXPECT_EQ(h.vars().sap, 0);

    for (int tick = 1; tick <= 3; ++tick) {
        h.recorder.tick();
        EXPECT_EQ(h.controls.label3, QStringLiteral("  00 : 0%1").arg(tick));
        EXPECT_TRUE(h.recorder.isPlaying()) << tick;
    }
    h.recorder.tick();
    EXPECT_EQ(h.controls.pointer, PointerDefault);
    EXPECT_FALSE(h.recorder.isPlaying());
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_EQ(h.controls.label3, QStringLiteral("  00 : 03"));

    // Ended by the tick, listening leaves its flag and buttons as they are.
    EXPECT_EQ(h.vars().aiglec, 1);
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Abandon));
    EXPECT_EQ(h.recorder.updateInterval(), 1000);

    // The closed recorder ticks no more; a device layer that ticks all the
    // same has the stop and the close repeated on the closed device, to no
    // effect.
    h.journal.clear();
    h.recorder.tick();
    EXPECT_TRUE(h.journal.isEmpty());
    const qsizetype before = h.recorder.commands().size();
    h.recorder.emitStatusUpdate();
    const QStringList repeated = h.recorder.commands().mid(before);
    EXPECT_TRUE(repeated.contains(QStringLiteral("stop")) && repeated.contains(QStringLiteral("close")))
        << repeated.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(h.recorder.lastCommandSucceeded());
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_EQ(h.controls.pointer, PointerDefault);
    EXPECT_EQ(h.controls.label3, QStringLiteral("  00 : 03"));
}

TEST(ListeningTest, RunAfterAListeningRecordsWithoutItsTicks)
{
    // The listening leaves the recorder ticking every second; the next run's
    // recording must not count them, nor be stopped by them.
    Harness h;
    convertOne(h, QStringLiteral("a.mid"));
    h.recorder.setLength(h.wavPath(QStringLiteral("a.wav")), 1'000);
    h.conversion->ecouterClick();
    h.conversion->abandonClick();
    h.controls.list = {h.sourcePath(QStringLiteral("a.mid"))};
    h.conversion->convertirClick();
    ASSERT_TRUE(h.recorder.isRecording());

    h.journal.clear();
    for (int tick = 0; tick < 3; ++tick)
        h.recorder.tick();
    EXPECT_TRUE(h.journal.isEmpty()) << h.journal.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(h.recorder.isRecording());
    h.endPlayback();
    EXPECT_EQ(h.result(QStringLiteral("a.wav")), h.recording(2));
    EXPECT_EQ(h.controls.statusText, h.completion());
}

TEST(ListeningTest, EcouterLetsGoOfWhatTheRecorderHeld)
{
    // Whatever the recorder was left open on, the result is opened and played.
    Harness h;
    convertOne(h, QStringLiteral("a.mid"));
    h.recorder.setFileName(h.templatePath(QStringLiteral("m822.wav")));
    h.recorder.setCommand(QStringLiteral("open"));
    h.recorder.setCommand(QStringLiteral("record"));
    ASSERT_TRUE(h.recorder.isRecording());

    h.conversion->ecouterClick();
    EXPECT_EQ(h.recorder.openFile(), h.wavPath(QStringLiteral("a.wav")));
    EXPECT_TRUE(h.recorder.isPlaying());
    EXPECT_EQ(h.controls.pointer, PointerHourglass);
}

TEST(ListeningTest, ResultThatCannotBeOpenedIsOverAtOnce)
{
    // The last file was refused: its result name was never saved. The recorder
    // stays closed and a closed recorder never ticks, so the listening cannot
    // wait for its first tick to end: it is over at once, as that tick leaves it.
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
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_EQ(h.controls.pointer, PointerDefault);
    EXPECT_EQ(h.vars().aiglec, 1);
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.controls.buttonEnabled(Button::Convertir));
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Abandon));
    h.journal.clear();
    h.recorder.tick();
    EXPECT_TRUE(h.journal.isEmpty()) << "no tick comes";

    // A device layer that ticks all the same finds the listening over, and
    // stops and closes the closed recorder to no effect.
    const qsizetype before = h.recorder.commands().size();
    h.recorder.emitStatusUpdate();
    const QStringList repeated = h.recorder.commands().mid(before);
    EXPECT_TRUE(repeated.contains(QStringLiteral("stop")) && repeated.contains(QStringLiteral("close")))
        << repeated.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(h.recorder.lastCommandSucceeded());
    EXPECT_EQ(h.controls.pointer, PointerDefault);
    EXPECT_FALSE(h.recorder.isOpen());
}

TEST(ListeningTest, LongNameIsShownWithItsFirstLetterRaised)
{
    Harness h;
    convertOne(h, QStringLiteral("ouverture de la flûte enchantée.mid"));
    h.recorder.setLength(h.wavPath(QStringLiteral("ouverture de la flûte enchantée.wav")), 125'000);
    h.conversion->ecouterClick();
    EXPECT_EQ(h.controls.label2, QStringLiteral("Ouverture de la flût"));
    EXPECT_EQ(h.controls.label5, QStringLiteral("Durée = 02 : 05"));
}

TEST(ListeningTest, AbandonThenEcouterAgain)
{
    Harness h;
    convertOne(h, QStringLiteral("a.mid"));
    h.recorder.setLength(h.wavPath(QStringLiteral("a.wav")), 10'000);
    h.conversion->ecouterClick();
    h.recorder.tick();
    h.conversion->abandonClick();
    EXPECT_EQ(h.vars().aiglec, 0);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.recorder.isOpen());

    h.conversion->ecouterClick();
    EXPECT_EQ(h.vars().sap, 0);
    EXPECT_TRUE(h.recorder.isPlaying());
    h.recorder.tick();
    EXPECT_EQ(h.controls.label3, QStringLiteral("  00 : 01"));
}

} // namespace
} // namespace conversion::testing
