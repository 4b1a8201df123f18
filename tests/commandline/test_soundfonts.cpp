// midiwav --convert with SoundFonts stacked, run as a process: the first
// SoundFont given that defines a preset plays it, a SoundFont that cannot be
// used, among several or one that is not a regular file alone, is named
// before anything is converted, and the sidecar
// and --resume follow the whole list.
#include "tests/midi/midifilebuilder.h"
#include "tests/midi/soundfontbuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString program = QStringLiteral(MIDIWAV_PROGRAM);
const QString midiDir = QStringLiteral(MIDIWAV_MIDI_DIR);

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Without a display of any kind.
Outcome convert(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(program, QStringList{"--convert"} + arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    Outcome result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const miditest::Bytes &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char *>(content.data()), qint64(content.size())) == qint64(content.size());
}

QString sha256Of(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes(path), QCryptographicHash::Sha256).toHex());
}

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

class StackedSoundFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three SoundFonts that sound apart: two of them define program 0,
        // the third program 5 alone.
        ASSERT_TRUE(write(low, miditest::tinySoundFont(0, 0, 100)));
        ASSERT_TRUE(write(high, miditest::tinySoundFont(0, 0, 50)));
        ASSERT_TRUE(write(fifth, miditest::tinySoundFont(0, 5, 25, 6000)));
        ASSERT_TRUE(write(piano, oneNote(0)));
        ASSERT_TRUE(write(program5, oneNote(5)));
    }

    QString in(const QString &name) const { return QDir(scratch.path()).filePath(name); }

    // The result of `source` rendered with `soundFonts` into a folder of its
    // own; empty when it failed.
    QByteArray render(const QStringList &soundFonts, const QString &source)
    {
        const QString folder = in(QStringLiteral("out%1").arg(++m_runs));
        const Outcome r = convert(soundFontOptions(soundFonts) + QStringList{"--format=s1644", "-o", folder, source});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return bytes(QDir(folder).filePath(QFileInfo(source).completeBaseName() + ".wav"));
    }

    QTemporaryDir scratch;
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
    const QString source = QDir(midiDir).filePath("fanfare.midi");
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
    ASSERT_TRUE(write(junk, {'R', 'I', 'F', 'F', ',', ' ', 'p', 'a', 's', ' ', 'p', 'l', 'u', 's'}));
    const QString empty = in("empty.sf2");
    ASSERT_TRUE(write(empty, {}));
    // Opening a FIFO for reading waits for a writer; reading a device may
    // never end: the run must not wait on either.
    const QString fifo = in("fifo.sf2");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = in(QStringLiteral("refused-%1").arg(QString::fromLatin1(c.name)));
        const Outcome r = convert(soundFontOptions(c.stack) + QStringList{"-o", out, piano});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.toStdString(), ("midiwav : " + c.message + "\n").toStdString());
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

// The sidecar lists every SoundFont with the SHA-256 of its file, in the order
// given; a result is up to date when the list gives the same files in the
// same order, wherever they are, and made again otherwise.
TEST_F(StackedSoundFonts, TheSidecarListsEachAndResumeFollowsTheList)
{
    const QString out = in("results");
    const QString result = QDir(out).filePath("piano.wav");
    const QString copyOfLow = in("copy/low.sf2");
    ASSERT_TRUE(QDir().mkpath(in("copy")));
    ASSERT_TRUE(QFile::copy(low, copyOfLow));

    const struct {
        const char *name;
        QStringList stack;
        const char *status;
        // Before the run: `low` is written over with another SoundFont.
        bool changeLow = false;
    } steps[] = {
        {"two", {low, high}, "converted"},
        {"the same two", {low, high}, "skipped"},
        {"the other way round", {high, low}, "converted"},
        {"one alone", {high}, "converted"},
        {"the same one", {high}, "skipped"},
        {"a copy below it", {high, copyOfLow}, "converted"},
        {"the same files elsewhere", {high, low}, "skipped"},
        {"one more", {high, low, fifth}, "converted"},
        {"one below written over", {high, low, fifth}, "converted", true},
        {"once more", {high, low, fifth}, "skipped"},
    };
    int step = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.changeLow) {
            ASSERT_TRUE(write(low, miditest::tinySoundFont(0, 0, 20)));
        }
        const QString report = in(QStringLiteral("report%1.jsonl").arg(++step));
        const Outcome r =
            convert(soundFontOptions(s.stack) + QStringList{"--resume", "--report=" + report, "-o", out, piano});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject line = QJsonDocument::fromJson(bytes(report)).object();
        EXPECT_EQ(line.value("status").toString(), QString::fromLatin1(s.status)) << bytes(report).toStdString();

        const QJsonObject sidecar = QJsonDocument::fromJson(bytes(result + ".json")).object();
        if (QString::fromLatin1(s.status) == "skipped")
            continue;
        // The first SoundFont is the one of a run with a single SoundFont.
        EXPECT_EQ(sidecar.value("soundfont").toString(), s.stack.first());
        EXPECT_EQ(sidecar.value("soundfont_sha256").toString(), sha256Of(s.stack.first()));
        if (s.stack.size() == 1) {
            EXPECT_FALSE(sidecar.contains("soundfonts")) << "one SoundFont keeps the sidecar it had";
            continue;
        }
        const QJsonArray listed = sidecar.value("soundfonts").toArray();
        ASSERT_EQ(listed.size(), s.stack.size());
        for (qsizetype i = 0; i < s.stack.size(); ++i) {
            EXPECT_EQ(listed[i].toObject().value("path").toString(), s.stack[i]);
            EXPECT_EQ(listed[i].toObject().value("sha256").toString(), sha256Of(s.stack[i]));
        }
    }
}

} // namespace
