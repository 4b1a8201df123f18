// What a run tells the user, and when, if it cannot do its work: no SoundFont
// to play with, results that cannot be saved, a template that cannot be opened.
#include "tests/conversion/harness.h"

#include "conversion/controls.h"

#include <gtest/gtest.h>

#include <QFile>

namespace conversion::testing {
namespace {

const QString unusable = QStringLiteral("SoundFont illisible, conversion impossible : /x/notes.sf2");
const QString playing = QStringLiteral("Lecture du fichier ci-dessus en cours");

std::string str(const QString &text)
{
    return text.toStdString();
}

QString notWritten()
{
    return QStringLiteral("Travail terminé, mais des fichiers wav n'ont pas été écrits");
}

QString cannotWrite(const Harness &h, const QString &result)
{
    return QStringLiteral("Impossible d'écrire ") + result + QStringLiteral(" dans ") + h.chemin()
        + QStringLiteral("Wav");
}

QString status(const QString &text, int colour)
{
    return QStringLiteral("Status=%1|%2").arg(text).arg(colour);
}

// Everything the window shows.
struct Shown {
    QString status;
    int colour = 0;
    QString label2;
    QString label3;
    QString label5;
    std::array<bool, 10> enabled{};
    bool microphoneButton = false;
    int sliderMaximum = 0;
    int sliderValue = 0;
    QStringList list;
    std::array<bool, 9> options{};
    int pointer = 0;

    bool operator==(const Shown &) const = default;
};

Shown shown(const fakes::FakeControls &c)
{
    return {c.statusText,        c.statusColour,  c.label2,      c.label3, c.label5,  c.enabled,
            c.ssCommand9Visible, c.sliderMaximum, c.sliderValue, c.list,   c.options, c.pointer};
}

TEST(SoundFontTest, ConvertirRefusesToStartAndSaysWhy)
{
    for (const bool withSelection : {true, false}) {
        SCOPED_TRACE(withSelection ? "with a selection" : "with an empty selection");
        Harness h;
        if (withSelection) {
            h.addSource(QStringLiteral("a.mid"), 2'000);
            h.addSource(QStringLiteral("b.mid"), 2'000);
        }
        QString reason = unusable;
        h.conversion->setPlaybackCheck([&reason] { return reason; });
        Shown expected = shown(h.controls);
        expected.status = unusable;
        expected.colour = Rouge;
        h.conversion->convertirClick();

        // The reason, and nothing else: no device touched, no button changed,
        // no source logged.
        EXPECT_TRUE(shown(h.controls) == expected) << h.controls.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(h.sequencer.calls().isEmpty());
        EXPECT_TRUE(h.recorder.calls().isEmpty());
        EXPECT_TRUE(h.volume.calls().isEmpty());
        EXPECT_TRUE(h.anomalyLog().isEmpty());
        EXPECT_TRUE(h.controls.ssCommand9Visible);
        EXPECT_TRUE(h.controls.buttonEnabled(Button::Convertir));

        // With a SoundFont (or one still loading) the run starts as usual.
        reason.clear();
        h.conversion->convertirClick();
        EXPECT_EQ(str(h.controls.statusText),
                  str(withSelection ? playing : QStringLiteral("Aucun fichier n'est sélectionné")));
    }
}

TEST(SoundFontTest, SoundFontFoundUnusableDuringTheRunEndsItWithoutBlamingTheFiles)
{
    Harness h;
    const QString bad = h.addSource(QStringLiteral("bad.mid"), 0);
    const QString first = h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    // The SoundFont was still loading when "Convertir" was pressed: the first
    // file the sequencer would play waits for it, and fails to open.
    h.sequencer.setUnopenable(first);
    h.conversion->setPlaybackCheck([&h, first] {
        return h.sequencer.calls().contains(QStringLiteral("FileName=") + first) ? unusable : QString();
    });
    h.conversion->convertirClick();

    // The truly unreadable file is logged; the one that failed for the
    // SoundFont is not, and the run stops there.
    EXPECT_EQ(h.anomalyLog(), QFile::encodeName(bad) + " illisible, vide ou trop long\r\n");
    EXPECT_EQ(str(h.controls.statusText), str(unusable));
    EXPECT_EQ(h.controls.statusColour, Rouge);
    EXPECT_FALSE(h.sequencer.commands().contains(QStringLiteral("play")));
    EXPECT_EQ(h.sequencer.calls().filter(QStringLiteral("FileName=")).size(), 2);
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_EQ(h.controls.pointer, PointerDefault);
    EXPECT_FALSE(h.controls.log.join(QLatin1Char('\n')).contains(QStringLiteral("Travail terminé")));
}

TEST(SaveFailureTest, FirstFailedSaveIsToldAtOnceAndStaysInSightUntilTheEnd)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.addSource(QStringLiteral("c.mid"), 2'000);
    h.conversion->convertirClick();
    h.recorder.setCommandFails(QStringLiteral("save"));
    QString shownWhenBPlays;
    h.sequencer.onTaken = [&](media::DeviceCommand command) {
        if (command == media::DeviceCommand::Play)
            shownWhenBPlays = h.controls.statusText;
    };
    h.endPlayback();
    h.sequencer.onTaken = nullptr;

    // Told before the next file starts, naming the result and its folder.
    EXPECT_EQ(str(shownWhenBPlays), str(cannotWrite(h, QStringLiteral("a.wav"))));
    EXPECT_TRUE(h.controls.log.contains(status(cannotWrite(h, QStringLiteral("a.wav")), Rouge)));
    EXPECT_EQ(h.controls.statusColour, Rouge);
    // The run goes on.
    EXPECT_EQ(h.sequencer.openFile(), h.sourcePath(QStringLiteral("b.mid")));
    EXPECT_TRUE(h.sequencer.isPlaying());
    EXPECT_EQ(str(h.controls.statusText), str(cannotWrite(h, QStringLiteral("a.wav"))));

    // The ticks leave it; the next step brings it back after the selection
    // count took its place; the run's own news does not replace it.
    h.recorder.setCommandFails(QStringLiteral("save"), false);
    h.ticks(3);
    EXPECT_EQ(str(h.controls.statusText), str(cannotWrite(h, QStringLiteral("a.wav"))));
    h.controls.setStatus(QStringLiteral("Nombre de fichiers sélectionnés: 3"), Bleu);
    const qsizetype before = h.controls.log.size();
    h.endPlayback();
    const QStringList after = h.controls.log.mid(before);
    EXPECT_FALSE(after.contains(status(QStringLiteral("Ecriture du fichier b.wav"), Bleu)));
    EXPECT_FALSE(after.contains(status(playing, Cyan)));
    EXPECT_EQ(str(h.controls.statusText), str(cannotWrite(h, QStringLiteral("a.wav"))));
    EXPECT_EQ(h.controls.statusColour, Rouge);

    // The end of the run sums up, without blaming a folder.
    h.endPlayback();
    EXPECT_EQ(h.recorder.savedFiles(),
              (QStringList{h.wavPath(QStringLiteral("b.wav")), h.wavPath(QStringLiteral("c.wav"))}));
    EXPECT_EQ(str(h.controls.statusText), str(notWritten()));
    EXPECT_EQ(h.controls.statusColour, Rouge);

    // The next run starts afresh.
    h.controls.list = {h.sourcePath(QStringLiteral("a.mid"))};
    h.conversion->convertirClick();
    EXPECT_EQ(str(h.controls.statusText), str(playing));
    h.runToEnd();
    EXPECT_EQ(str(h.controls.statusText), str(h.completion()));
    EXPECT_EQ(h.controls.statusColour, Bleu);
}

TEST(SaveFailureTest, EachFailedSaveNamesItsFile)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.addSource(QStringLiteral("c.mid"), 2'000);
    h.recorder.setCommandFails(QStringLiteral("save"));
    h.conversion->convertirClick();
    h.endPlayback();
    h.endPlayback();
    EXPECT_EQ(str(h.controls.statusText), str(cannotWrite(h, QStringLiteral("b.wav"))));
    h.endPlayback();
    for (const char *result : {"a.wav", "b.wav", "c.wav"})
        EXPECT_TRUE(h.controls.log.contains(status(cannotWrite(h, QLatin1String(result)), Rouge))) << result;
    EXPECT_EQ(str(h.controls.statusText), str(notWritten()));
}

TEST(SaveFailureTest, AbandonAfterAFailedSaveSaysItsOwnAndTheNextRunStartsAfresh)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.conversion->convertirClick();
    h.recorder.setCommandFails(QStringLiteral("save"));
    h.endPlayback();
    h.recorder.setCommandFails(QStringLiteral("save"), false);
    h.conversion->abandonClick();
    EXPECT_EQ(str(h.controls.statusText), str(QStringLiteral("Travail interrompu. Fichier wav incomplet sauvegardé")));
    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("b.wav"))});

    h.controls.list = {h.sourcePath(QStringLiteral("a.mid"))};
    h.conversion->convertirClick();
    EXPECT_EQ(str(h.controls.statusText), str(playing));
}

TEST(TemplateTest, MissingTemplateIsToldAtOnceNamingItAndNoFolderIsBlamed)
{
    Harness h;
    const QString model = h.vars().chsamp + QStringLiteral("EchWav/m822.wav");
    const QString told = QStringLiteral("Modèle m822.wav absent ou illisible : ") + model;
    h.recorder.setUnopenable(model);
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.conversion->convertirClick();

    // Told as the file starts, and it stays while the file plays.
    EXPECT_TRUE(h.sequencer.isPlaying());
    EXPECT_EQ(str(h.controls.statusText), str(told));
    EXPECT_EQ(h.controls.statusColour, Rouge);

    // A format whose template opens is recorded from the next file on.
    h.controls.setOptions(true, true, 22);
    h.endPlayback();
    EXPECT_TRUE(h.recorder.isRecording());
    EXPECT_EQ(h.recorder.openFile(), h.vars().chsamp + QStringLiteral("EchWav/m1622.wav"));
    EXPECT_EQ(str(h.controls.statusText), str(told));
    h.endPlayback();

    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("b.wav"))});
    EXPECT_TRUE(h.controls.log.filter(QStringLiteral("Impossible d'écrire")).isEmpty());
    EXPECT_EQ(str(h.controls.statusText), str(notWritten()));
    EXPECT_EQ(h.controls.statusColour, Rouge);
}

// No capture device in the sound-card mode, or no room for a recording: the
// recorder opens its template but cannot record.
TEST(RecordFailureTest, RecorderThatCannotRecordEndsTheRunInRedWithNothingDone)
{
    Harness h;
    h.recorder.setCommandFails(QStringLiteral("record"));
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.conversion->convertirClick();

    EXPECT_FALSE(h.sequencer.isPlaying());
    EXPECT_EQ(str(h.controls.statusText),
              "Enregistrement impossible : aucune entrée son ou pas de place pour l'enregistrement");
    EXPECT_EQ(h.controls.statusColour, Rouge);
    EXPECT_TRUE(h.controls.log.filter(QStringLiteral("Travail terminé")).isEmpty());
    EXPECT_TRUE(h.controls.log.filter(QStringLiteral("Lecture du fichier")).isEmpty());
    EXPECT_TRUE(h.recorder.savedFiles().isEmpty());
    EXPECT_TRUE(h.anomalyLog().isEmpty());
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter)) << "the run is over";
}

} // namespace
} // namespace conversion::testing
