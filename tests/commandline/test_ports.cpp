// Files of several ports, and files for the GS and XG modules, heard by which
// preset plays each note: in the result, in the stems by channel, and in the
// programs the sidecar gives those stems.
#include "commandlinekit.h"

#include "tests/midi/portfixtures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace commandlinetest;
using miditest::Voice;

namespace {

using Programs = std::vector<std::pair<int, int>>; // (bank, program), in the order struck

struct Heard {
    // The loudest voice of each turn of the result; nothing for a silent turn.
    std::vector<std::optional<Voice>> turns;
    // Of each stem written, by its label: the voice of its turn and the
    // programs its sidecar entry gives.
    std::map<QString, std::pair<std::optional<Voice>, Programs>> stems;
};

class Ports : public Folders {
protected:
    // Converts `file` with the voices stacked, plainly and with stems by
    // channel, and listens to the result and to each stem.
    Heard listen(const QString &name, const miditest::Bytes &file, std::vector<Voice> voices,
                 const std::vector<int> &stemTurns = {})
    {
        Heard heard;
        const QString source = in(name + ".mid");
        EXPECT_TRUE(writeFile(source, file));
        QStringList soundFonts;
        for (std::size_t i = 0; i < voices.size(); ++i) {
            const QString path = in(QStringLiteral("voice%1.sf2").arg(i));
            EXPECT_TRUE(writeFile(path, miditest::soundFontOf(voices[i])));
            soundFonts << "--soundfont=" + path;
        }
        const Outcome plain = convert(soundFonts + QStringList{"--format=s1644", "--output=" + out("plain"), source});
        EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
        const mediatest::Wav mix = wavAt(out("plain/" + name + ".wav"));
        for (int turn = 0; turn < 3; ++turn)
            heard.turns.push_back(miditest::voiceInTurn(mix.floats, mix.rate, turn, voices));

        const Outcome split = convert(
            soundFonts
            + QStringList{"--format=s1644", "--stems=channel", "--sidecar", "--output=" + out("stems"), source});
        EXPECT_EQ(split.status, 0) << split.err.toStdString();
        const QJsonArray stems = jsonFile(out("stems/" + name + ".wav.json")).value("stem_files").toArray();
        for (std::size_t i = 0; i < std::size_t(stems.size()); ++i) {
            const QJsonObject stem = stems[qsizetype(i)].toObject();
            const QString result = stem.value("result").toString();
            const QString label = result.section(u'.', -2, -2);
            Programs programs;
            for (const QJsonValue &program : stem.value("programs").toArray())
                programs.emplace_back(program["bank"].toInt(), program["program"].toInt());
            const mediatest::Wav wav = wavAt(out("stems/" + result));
            const int turn = i < stemTurns.size() ? stemTurns[i] : 1;
            heard.stems[label] = {miditest::voiceInTurn(wav.floats, wav.rate, turn, voices), programs};
        }
        return heard;
    }
};

// Two ports with the same channel numbers and their own programs play apart,
// whether the file names them by MIDI Port events or by device names, and
// the 10th channel of the second port plays drums; each is a stem of its
// own, named by its port and channel, the second port's channels numbered
// on from 17 in the sidecar.
TEST_F(Ports, TwoPortsWithTheSameChannelsPlayApart)
{
    using miditest::PortNaming;
    for (const PortNaming naming : {PortNaming::MidiPort, PortNaming::DeviceName}) {
        SCOPED_TRACE(naming == PortNaming::MidiPort ? "MIDI Port" : "device name");
        emptyOut();
        const Heard heard = listen("ports", miditest::twoPortsFile(naming), miditest::stackedVoices, {1, 0, 2});
        EXPECT_EQ(heard.turns,
                  (std::vector<std::optional<Voice>>{miditest::fifth, miditest::piano, miditest::standardKit}));
        ASSERT_EQ(heard.stems.size(), 3u);
        EXPECT_EQ(heard.stems.at("ch01"), std::make_pair(std::optional<Voice>(miditest::piano), Programs{{0, 0}}));
        EXPECT_EQ(heard.stems.at("p2ch01"), std::make_pair(std::optional<Voice>(miditest::fifth), Programs{{0, 5}}));
        EXPECT_EQ(heard.stems.at("p2ch10"),
                  std::make_pair(std::optional<Voice>(miditest::standardKit), Programs{{128, 0}}));
        const QJsonArray stems = jsonFile(out("stems/ports.wav.json")).value("stem_files").toArray();
        ASSERT_EQ(stems.size(), 3);
        EXPECT_EQ(stems[1].toObject().value("channel").toInt(), 17);
        EXPECT_EQ(stems[2].toObject().value("channel").toInt(), 26);
    }
}

// After a GS reset, "use for rhythm part" makes channel 11 a drum part; a
// file that declares no GS module plays the channel as before.
TEST_F(Ports, TheGsRhythmPartPlaysDrumsOnChannel11)
{
    const Heard gs = listen("gs", miditest::gsRhythmFile(true), miditest::stackedVoices);
    EXPECT_EQ(gs.turns[1], miditest::standardKit);
    EXPECT_EQ(gs.stems.at("ch11"), std::make_pair(std::optional<Voice>(miditest::standardKit), Programs{{128, 0}}));

    const Heard plain = listen("plain", miditest::gsRhythmFile(false), miditest::stackedVoices);
    EXPECT_EQ(plain.turns[1], miditest::piano);
    EXPECT_EQ(plain.stems.at("ch11"), std::make_pair(std::optional<Voice>(miditest::piano), Programs{{0, 0}}));
}

// After an XG reset, bank 127 makes a drum part of channel 2, its program
// choosing the kit; without the reset bank 127 is an instrument bank, which
// the SoundFont lacks.
TEST_F(Ports, AnXgDrumKitPlaysOnAnyChannelAfterAnXgReset)
{
    const Heard xg = listen("xg", miditest::xgDrumKitFile(true), miditest::stackedVoices);
    EXPECT_EQ(xg.turns[1], miditest::analogKit);
    EXPECT_EQ(xg.stems.at("ch02"), std::make_pair(std::optional<Voice>(miditest::analogKit), Programs{{128, 25}}));

    const Heard plain = listen("plain", miditest::xgDrumKitFile(false), miditest::stackedVoices);
    EXPECT_NE(plain.turns[1], miditest::analogKit);
}

// After a GS reset, a variation bank plays its own tone where the SoundFont
// has it, and the capital tone of its program where it has not.
TEST_F(Ports, AGsVariationFallsBackToItsCapitalTone)
{
    const Heard capital = listen("capital", miditest::gsVariationFile(), miditest::stackedVoices);
    EXPECT_EQ(capital.turns[1], miditest::capitalTone);
    EXPECT_EQ(capital.stems.at("ch01").second, (Programs{{8, 4}}));

    std::vector<Voice> withVariation = miditest::stackedVoices;
    withVariation.push_back(miditest::variationTone);
    emptyOut();
    const Heard variation = listen("variation", miditest::gsVariationFile(), withVariation);
    EXPECT_EQ(variation.turns[1], miditest::variationTone);
}

} // namespace
