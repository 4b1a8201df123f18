// The window's conversion of files of several ports and of files for the GS
// and XG modules, heard by which preset plays each note.
#include "mediatestkit.h"

#include "tests/midi/portfixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mediatest;
using miditest::Voice;

namespace {

struct Case {
    const char *name;
    miditest::Bytes file;
    std::vector<std::optional<Voice>> turns; // the loudest voice of each turn
};

// Every case on the window's path: the sequencer opens the file on a
// synthesiser made for its ports and its standard, the recorder records the
// mix, on the hand-driven clock.
TEST(WindowPorts, EachNoteIsPlayedByItsPortsAndItsModulesPreset)
{
    using miditest::PortNaming;
    const Case cases[] = {
        {"two ports",
         miditest::twoPortsFile(PortNaming::MidiPort),
         {miditest::fifth, miditest::piano, miditest::standardKit}},
        {"two devices",
         miditest::twoPortsFile(PortNaming::DeviceName),
         {miditest::fifth, miditest::piano, miditest::standardKit}},
        {"GS rhythm part", miditest::gsRhythmFile(true), {std::nullopt, miditest::standardKit}},
        {"rhythm part without GS", miditest::gsRhythmFile(false), {std::nullopt, miditest::piano}},
        {"XG drum kit", miditest::xgDrumKitFile(true), {std::nullopt, miditest::analogKit}},
        {"GS capital tone", miditest::gsVariationFile(), {std::nullopt, miditest::capitalTone}},
    };
    QTemporaryDir dir;
    media::SoundFontSearch soundFonts;
    soundFonts.named = true;
    for (std::size_t i = 0; i < miditest::stackedVoices.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("voice%1.sf2").arg(i));
        QFile sf2(path);
        ASSERT_TRUE(sf2.open(QIODevice::WriteOnly));
        const miditest::Bytes bytes = miditest::soundFontOf(miditest::stackedVoices[i]);
        ASSERT_EQ(sf2.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
        if (i == 0)
            soundFonts.path = path;
        else
            soundFonts.stacked << path;
        soundFonts.lookedAt << path;
    }
    const QString templateWav = dir.filePath("s1644.wav");
    ASSERT_TRUE(writeWav(templateWav, 2, 16, 44100, 4410));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath("file.mid");
        QFile midi(source);
        ASSERT_TRUE(midi.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(midi.write(reinterpret_cast<const char *>(c.file.data()), qint64(c.file.size())),
                  qint64(c.file.size()));
        midi.close();
        const QString result = dir.filePath("file.wav");
        ASSERT_TRUE(convertByHand(source, templateWav, result, soundFonts));
        const Wav wav = readWav(result);
        ASSERT_TRUE(wav.ok);
        for (std::size_t turn = 0; turn < c.turns.size(); ++turn)
            EXPECT_EQ(miditest::voiceInTurn(wav.floats, wav.rate, int(turn), miditest::stackedVoices), c.turns[turn])
                << "turn " << turn;
    }
}

} // namespace
