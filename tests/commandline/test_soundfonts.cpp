// midiwav --convert with SoundFonts stacked, run as a process: the first
// SoundFont given that defines a preset plays it, a SoundFont that cannot be
// used, among several or one that is not a regular file alone, is named
// before anything is converted, and the sidecar lists them all.
#include "commandlinekit.h"
#include "tests/midi/soundfontbuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <utility>

namespace {

using namespace commandlinetest;

// "-s A -s B ...", as a user stacks them.
QStringList soundFontOptions(const QStringList &soundFonts)
{
    QStringList options;
    for (const QString &soundFont : soundFonts)
        options << QStringLiteral("-s") << soundFont;
    return options;
}

// Two seconds of a MIDI file: `program` of bank 0 on channel 0, one note.
miditest::Bytes oneNote(int program)
{
    using namespace miditest;
    Track track;
    track.event(0, {0xC0, std::uint8_t(program)});
    track.event(0, {0x90, 60, 100});
    track.event(768, {0x80, 60, 0});
    track.end(0);
    return smf(0, 192, {track}); // 120 bpm: 768 ticks are two seconds
}

class StackedSoundFonts : public Folders {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeThreeSoundFonts(scratch.path()));
        ASSERT_TRUE(writeFile(piano, oneNote(0)));
        ASSERT_TRUE(writeFile(program5, oneNote(5)));
    }

    // The result of `source` rendered with `soundFonts` into a folder of its
    // own; empty when it failed.
    QByteArray render(const QStringList &soundFonts, const QString &source)
    {
        const QString folder = in(QStringLiteral("out%1").arg(++m_runs));
        const Outcome r = convert(soundFontOptions(soundFonts) + QStringList{"--format=s1644", "-o", folder, source});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return bytesOf(QDir(folder).filePath(QFileInfo(source).completeBaseName() + ".wav"));
    }

    const QString low = in("low.sf2");
    const QString high = in("high.sf2");
    const QString fifth = in("fifth.sf2");
    const QString piano = in("piano.mid");
    const QString program5 = in("program5.mid");

private:
    int m_runs = 0;
};

// A preset several SoundFonts define plays from the first one given; one
// that only a later SoundFont defines is found there, rather than replaced
// by another program of the first one, as FluidSynth does for a program no
// SoundFont has. Each result has the bytes of that SoundFont alone.
TEST_F(StackedSoundFonts, TheFirstSoundFontThatDefinesAPresetPlaysIt)
{
    QMap<QString, QByteArray> alone; // by SoundFont and source
    for (const QString &soundFont : {low, high, fifth})
        for (const QString &source : {piano, program5})
            alone.insert(soundFont + source, render({soundFont}, source));
    ASSERT_FALSE(alone.value(low + piano).isEmpty());
    ASSERT_NE(alone.value(low + piano), alone.value(high + piano)) << "the fixtures sound alike";
    ASSERT_NE(alone.value(low + program5), alone.value(fifth + program5)) << "the fixtures sound alike";

    const struct {
        const char *name;
        QStringList stack;
        QString source;
        QString playedBy;
    } cases[] = {
        {"both define it", {low, high}, piano, low},
        {"both define it, the other way round", {high, low}, piano, high},
        {"only the second defines it", {low, fifth}, program5, fifth},
        {"only the last of three defines it", {high, low, fifth}, program5, fifth},
        {"the first of three", {high, fifth, low}, piano, high},
        {"below one that lacks it", {fifth, low, high}, piano, low},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray result = render(c.stack, c.source);
        EXPECT_FALSE(result.isEmpty());
        EXPECT_TRUE(result == alone.value(c.playedBy + c.source)) << "not played by the expected SoundFont";
    }
}

// Real General MIDI SoundFonts: every preset of the file is in the first one,
// so the second one changes nothing.
TEST_F(StackedSoundFonts, AFullSoundFontOverAnotherPlaysAlone)
{
    const QString timidity = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    const QString fluid = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const QString source = midi("fanfare.midi");
    const QByteArray alone = render({timidity}, source);
    ASSERT_FALSE(alone.isEmpty());
    EXPECT_TRUE(render({timidity, fluid}, source) == alone);
    EXPECT_FALSE(render({fluid}, source) == alone) << "the two SoundFonts sound alike on this file";
}

// A SoundFont among several that cannot be opened or that FluidSynth refuses
// is named, wherever it stands, and nothing is converted.
TEST_F(StackedSoundFonts, AnUnusableSoundFontAmongSeveralIsNamed)
{
    const QString missing = in("missing.sf2");
    const QString folder = in("folder.sf2");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString junk = in("junk.sf2");
    ASSERT_TRUE(writeFile(junk, QByteArray("RIFF, pas plus")));
    const QString empty = in("empty.sf2");
    ASSERT_TRUE(writeFile(empty, QByteArray()));
    // Opening a FIFO for reading waits for a writer; reading a device may
    // never end: the run must not wait on either.
    const QString fifo = in("fifo.sf2");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString dls = in("piano.dls");
    ASSERT_TRUE(writeFile(dls,
                          QByteArray("RIFF\x04\x00\x00\x00"
                                     "DLS ",
                                     12)));
    const QString notLoaded = " : fichier DLS, non pris en charge ; seules les SoundFonts SF2 et SF3 se chargent";

    const struct {
        const char *name;
        QStringList stack;
        QString message;
    } cases[] = {
        {"missing, second", {low, missing}, "SoundFont " + missing + " : Aucun fichier ou dossier de ce type"},
        {"missing, first", {missing, low}, "SoundFont " + missing + " : Aucun fichier ou dossier de ce type"},
        {"a folder", {low, high, folder}, "SoundFont " + folder + " : est un dossier"},
        {"not a SoundFont, second", {low, junk}, "SoundFont inutilisable : " + junk},
        {"not a SoundFont, first", {junk, low}, "SoundFont inutilisable : " + junk},
        {"an empty file among good ones", {high, empty, low}, "SoundFont inutilisable : " + empty},
        {"the first of two", {low, junk, empty}, "SoundFont inutilisable : " + junk},
        {"a FIFO among good ones", {low, fifo, high}, "SoundFont " + fifo + " : pas un fichier ordinaire"},
        {"a FIFO alone", {fifo}, "SoundFont " + fifo + " : pas un fichier ordinaire"},
        {"a folder alone", {folder}, "SoundFont " + folder + " : est un dossier"},
        {"a device alone", {"/dev/zero"}, "SoundFont /dev/zero : pas un fichier ordinaire"},
        {"a DLS file among good ones", {low, dls}, "SoundFont " + dls + notLoaded},
        {"a DLS file alone", {dls}, "SoundFont " + dls + notLoaded},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = in(QStringLiteral("refused-%1").arg(QString::fromLatin1(c.name)));
        const Outcome r = convert(soundFontOptions(c.stack) + QStringList{"-o", out, piano});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.toStdString(), ("midiwav : " + c.message + "\n").toStdString());
        EXPECT_EQ(r.outText(), QString());
        EXPECT_EQ(contents(out), QStringList());
    }
}

// The sidecar lists every SoundFont with the SHA-256 of its file, in the order
// given; the first is the one of a run with a single SoundFont. (What --resume
// does when the list changes is in test_resume.cpp's table.)
TEST_F(StackedSoundFonts, TheSidecarListsEach)
{
    const QString out = in("results");
    const QString result = QDir(out).filePath("piano.wav");
    for (const QStringList &stack : {QStringList{low, high}, QStringList{high}, QStringList{high, low, fifth}}) {
        SCOPED_TRACE(stack.join(u' ').toStdString());
        const Outcome r = convert(soundFontOptions(stack) + QStringList{"--sidecar", "-o", out, piano});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonObject sidecar = jsonFile(result + ".json");
        EXPECT_EQ(sidecar.value("soundfont").toString(), stack.first());
        EXPECT_EQ(sidecar.value("soundfont_sha256").toString(), sha256(bytesOf(stack.first())));
        if (stack.size() == 1) {
            EXPECT_FALSE(sidecar.contains("soundfonts")) << "one SoundFont keeps the sidecar it had";
            continue;
        }
        const QJsonArray listed = sidecar.value("soundfonts").toArray();
        ASSERT_EQ(listed.size(), stack.size());
        for (qsizetype i = 0; i < stack.size(); ++i) {
            EXPECT_EQ(listed[i].toObject().value("path").toString(), stack[i]);
            EXPECT_EQ(listed[i].toObject().value("sha256").toString(), sha256(bytesOf(stack[i])));
        }
    }
}

// MIDIWAV_SOUNDFONT naming a DLS file: the run says why it cannot use it.
TEST_F(StackedSoundFonts, ADlsFileNamedByTheVariableIsToldWhy)
{
    const QString dls = in("gm.dls");
    ASSERT_TRUE(writeFile(dls,
                          QByteArray("RIFF\x04\x00\x00\x00"
                                     "DLS ",
                                     12)));
    Launch launch = conversion({"-o", in("out"), piano});
    launch.environment.insert(QStringLiteral("MIDIWAV_SOUNDFONT"), dls);
    const Outcome r = run(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errText(),
              "midiwav : SoundFont inutilisable : " + dls
                  + " (fichier DLS, non pris en charge ; seules les SoundFonts SF2 et SF3 se chargent)\n");
    EXPECT_EQ(contents(in("out")), QStringList());
}

// The left side's level and the frequency of its upward zero crossings over
// the second second of the note.
std::pair<double, double> levelAndPitch(const QString &path)
{
    const mediatest::Wav wav = wavAt(path);
    if (!wav.ok || wav.channels != 2 || wav.frames < 2 * wav.rate)
        return {0, 0};
    double sum = 0;
    int crossings = 0;
    for (std::int64_t frame = wav.rate + 1; frame < 2 * wav.rate; ++frame) {
        const float sample = wav.floats[std::size_t(2 * frame)];
        sum += double(sample) * sample;
        crossings += wav.floats[std::size_t(2 * frame - 2)] < 0 && sample >= 0 ? 1 : 0;
    }
    return {10 * std::log10(sum / wav.rate), double(crossings)};
}

// An SF3 (Ogg Vorbis samples) made from a tiny SF2 plays with --soundfont as
// its SF2 does, alone and stacked: the same pitch, nearly the same level, and
// other samples.
TEST_F(StackedSoundFonts, AnSf3PlaysAsItsSf2)
{
    const QString lowSf3 = in("low.sf3");
    const QString fifthSf3 = in("fifth.sf3");
    ASSERT_TRUE(
        miditest::writeSf3(miditest::tinySoundFont(0, 0, 100), in("low-copy.sf2").toStdString(), lowSf3.toStdString()));
    ASSERT_TRUE(miditest::writeSf3(miditest::tinySoundFont(0, 5, 25, 6000), in("fifth-copy.sf2").toStdString(),
                                   fifthSf3.toStdString()));
    // The note is middle C; the SoundFonts' samples are A (441 Hz, and two
    // octaves above for program 5).
    const double middleC = 441 * std::pow(2.0, -9 / 12.0);
    const struct {
        const char *name;
        QStringList sf3Stack, sf2Stack;
        QString source;
        double frequency;
    } cases[] = {
        {"alone", {lowSf3}, {low}, piano, middleC},
        {"below an SF2 that lacks the preset", {low, fifthSf3}, {low, fifth}, program5, 4 * middleC},
        {"over an SF2 that has it too", {lowSf3, high}, {low, high}, piano, middleC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sf3Out = in(QStringLiteral("sf3-%1").arg(QString::fromLatin1(c.name)));
        const QString sf2Out = in(QStringLiteral("sf2-%1").arg(QString::fromLatin1(c.name)));
        const QString result = QFileInfo(c.source).completeBaseName() + ".wav";
        ASSERT_EQ(convert(soundFontOptions(c.sf3Stack) + QStringList{"-o", sf3Out, c.source}).status, 0);
        ASSERT_EQ(convert(soundFontOptions(c.sf2Stack) + QStringList{"-o", sf2Out, c.source}).status, 0);
        const auto [sf3Level, sf3Pitch] = levelAndPitch(QDir(sf3Out).filePath(result));
        const auto [sf2Level, sf2Pitch] = levelAndPitch(QDir(sf2Out).filePath(result));
        EXPECT_GT(sf2Level, -50.0);
        EXPECT_NEAR(sf3Level, sf2Level, 1.5); // what Ogg Vorbis coding takes away
        EXPECT_NEAR(sf3Pitch, c.frequency, c.frequency / 100);
        EXPECT_NEAR(sf2Pitch, c.frequency, c.frequency / 100);
        EXPECT_FALSE(bytesOf(QDir(sf3Out).filePath(result)) == bytesOf(QDir(sf2Out).filePath(result)));
    }
}

} // namespace
