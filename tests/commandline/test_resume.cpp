// What --resume does after a run with sidecars, one change at a time: one
// table of what changed and what a run with --resume then renders again.
#include "commandlinekit.h"
#include "media/files/filename.h"
#include "tests/midi/soundfontbuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

namespace {

using namespace commandlinetest;

// The same SoundFont with its samples silenced: it loads, and sounds otherwise.
QByteArray silencedSoundFont()
{
    // Works on a copy in memory: the bytes of the samples become zero while each chunk keeps its
    // place and its size, which is why the font still loads.
    QByteArray font = bytesOf(smallSoundFont());
    const qsizetype chunk = font.indexOf("smpl");
    // A font without that chunk gives an empty array, so the zeroing below never starts from a
    // position of -1.
    if (chunk < 0)
        return {};
    // A RIFF chunk is four letters, then a four-byte length, then its data: the length stands at
    // chunk + 4 and the samples begin at chunk + 8.
    const auto *size = reinterpret_cast<const unsigned char *>(font.constData() + chunk + 4);
    // Little-endian: the bytes 10 27 00 00 in hexadecimal make 10000. The last byte is widened
    // before its shift, since 128 or more shifted by 24 would overflow an int. The length is
    // worked out before font.begin() is called, because that call may detach the array and leave
    // `size` pointing at the old data.
    const qsizetype bytes = size[0] | size[1] << 8 | size[2] << 16 | qsizetype(size[3]) << 24;
    std::fill(font.begin() + chunk + 8, font.begin() + chunk + 8 + bytes, '\0');
    return font;
}

// The files beside `result` that take its name and type: "a.wav" has
// "a.wav.json", "a.wav.notes.csv", "a.ch01.wav"...
QStringList companionsOf(const QString &result)
{
    const QString name = media::fileNameOf(result);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot stays in the stem: "a." matches "a.ch01.wav" but not a file named "ab.wav". The name
    // is expected to have an extension, as `dot` would otherwise be -1.
    const QString stem = name.left(dot + 1);
    const QString extension = name.mid(dot);
    QStringList found;
    // For "a.wav", the ending finds the stems ("a.ch01.wav") and the whole name with a dot finds
    // the sidecar and the label files ("a.wav.json", "a.wav.notes.csv"). An "a.flac" beside it
    // matches neither.
    for (const QString &file : contents(media::folderOf(result)))
        if (file.startsWith(stem) && file != name && (file.endsWith(extension) || file.startsWith(name + ".")))
            found << file;
    return found;
}

// The row holds functions that take the fixture, and the fixture takes the row as its parameter,
// so one of them has to be named before it is defined.
class Resume;

struct ResumeCase;
// Declared ahead of the fixture so that GoogleTest finds it for the parameter of a failed test;
// otherwise it would print the raw bytes of the row.
void PrintTo(const ResumeCase &c, std::ostream *os);

// A row of the resume table: a first run with sidecars, something that
// changes, then a run with --resume. An argument "@NAME" is the file NAME of
// the scratch folder.
struct ResumeCase {
    // Also the source of the test's name, where each character but letters and digits becomes an
    // underscore: two rows must still differ after that.
    const char *name;
    QStringList first; // the settings of the first run, with --sidecar
    // Called between the two runs with the fixture, whose public members give it the folders and
    // the sources. It must hold something callable, since calling an empty std::function throws.
    std::function<void(Resume &)> change; // after it
    QStringList settings; // of the run with --resume
    // A change that touches only a's files leaves b and c skipped (true, false); a change of
    // settings concerns all three (false, false).
    bool othersSkipped; // b and c as well as a
    bool aSkipped;
    bool inCopy = false; // the run with --resume writes into a copy of the first run's folder
    // Null leaves this check out.
    const char *key = nullptr; // a key of a's sidecar after the run, and its value
    // QJsonValue() is a JSON null and asks for a key that is there and holds null;
    // QJsonValue::Undefined asks that the key be absent, as that is what QJsonObject gives for a
    // missing key.
    QJsonValue value = {};
};

// The name alone tells which row failed.
void PrintTo(const ResumeCase &c, std::ostream *os)
{
    *os << c.name;
}

// The table's fixture: three sources, a.mid of two channels and two tracks,
// b.mid and c.mid; a SoundFont that sounds nothing, and three small ones that
// sound apart (two define program 0, the third program 5 alone), with a copy
// of the first elsewhere.
class Resume : public Folders, public ::testing::WithParamInterface<ResumeCase> {
protected:
    void SetUp() override
    {
        // The fonts must be in place before the first run, as rows name them by "@NAME".
        ASSERT_TRUE(writeFile(in("silenced.sf2"), silencedSoundFont()));
        ASSERT_TRUE(writeThreeSoundFonts(scratch.path()));
        ASSERT_TRUE(QDir().mkpath(in("elsewhere")));
        // Same bytes under another path: the row on SoundFonts found elsewhere expects a skip, so
        // the path alone must not cause a new render.
        ASSERT_TRUE(writeFile(in("elsewhere/low.sf2"), bytesOf(in("low.sf2"))));
        // `sources` keeps the order of `names`: index 0 is a, the file that the rows change, and
        // the test relies on it.
        for (const QString &name : names)
            sources << in(name);
        ASSERT_TRUE(writeFile(sources[0], duoFile()));
        ASSERT_TRUE(writeFile(sources[1], bytesOf(midi("nyquist_test.mid"))));
        ASSERT_TRUE(writeFile(sources[2], bytesOf(midi("ardour_click.mid"))));
    }

    // The table is built before any scratch folder exists, so its rows can't hold real paths. Here
    // "@low.sf2" becomes the path of low.sf2 in this test's folder; an argument that doesn't begin
    // with "@" passes unchanged.
    QStringList resolved(const QStringList &arguments) const
    {
        QStringList paths;
        for (const QString &argument : arguments)
            paths << (argument.startsWith(u'@') ? in(argument.mid(1)) : argument);
        return paths;
    }

public:
    using Folders::in;
    using Folders::out;

    // Edits the sidecar of a in the first run's folder. The object is parsed and written out anew,
    // so what `edit` leaves alone keeps its value, though not necessarily its layout.
    void rewriteSidecar(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject sidecar = jsonFile(out("a.wav.json"));
        edit(sidecar);
        writeFile(out("a.wav.json"), QJsonDocument(sidecar).toJson());
    }

    // Call it once per test, after the first run: QFile::copy refuses to overwrite. A failed
    // ASSERT here ends only this function; the failure is recorded, but the row's function goes
    // on.
    void copyOutput()
    {
        ASSERT_TRUE(QDir().mkpath(copy));
        for (const QString &name : contents(out()))
            ASSERT_TRUE(QFile::copy(out(name), QDir(copy).filePath(name)));
    }

    const QStringList names = {"a.mid", "b.mid", "c.mid"};
    QStringList sources;
    // Only a path until copyOutput() makes the folder. The base class is built before this member,
    // so in() can be used here.
    const QString copy = in("copy");
};

// As this program's earlier version named the result and stems: by absolute
// paths, here those of another folder.
void absoluteNames(QJsonObject &sidecar)
{
    // No such folder is expected to exist. The row using this wants a skipped all the same, so a
    // result has to be recognised without its recorded folder.
    sidecar.insert("result", "/elsewhere/a.wav");
    QJsonArray stems;
    for (const QJsonValue &stem : sidecar.value("stem_files").toArray()) {
        QJsonObject entry = stem.toObject();
        entry.insert("result", "/elsewhere/" + entry.value("result").toString());
        stems.append(entry);
    }
    sidecar.insert("stem_files", stems);
}

// Takes the settings by value, so the shared lists below stay as they are while rows add to them.
QStringList with(QStringList settings, const QStringList &more)
{
    return settings + more;
}

// Within one file, globals are initialised in the order they are written: this list must come
// before those built from it, and all of them before the table.
const QStringList usual = {"--format=s822"};
const QStringList byChannel = with(usual, {"--stems=channel"});
const QStringList byTrack = with(usual, {"--stems=track"});
const QStringList labelled = with(usual, {"--notes", "--beats"});
// For rows where only the settings differ between the two runs.
const auto nothing = [](Resume &) {};

// What can change after a run with sidecars, and what a run with --resume then
// does.
const ResumeCase resumeCases[] = {
    {"nothing changed", usual, nothing, usual, true, true},
    // What a change of the file while the batch reads it does is the
    // renderer's to tell: here, the source changed between two runs.
    {"source bytes changed", usual, [](Resume &t) { writeFile(t.sources[0], bytesOf(midi("ⓉⒺⓈⓉ.mid"))); }, usual, true,
     false},
    {"sidecar removed", usual, [](Resume &t) { QFile::remove(t.out("a.wav.json")); }, usual, true, false},
    {"sidecar not JSON", usual, [](Resume &t) { writeFile(t.out("a.wav.json"), "{\"midiwav\":"); }, usual, true, false},
    {"sidecar of another version", usual,
     [](Resume &t) {
         // Puts "0." in front of the version, so that "1.2" would become "0.1.2". The text
         // searched for includes the space after the colon: if the sidecar were laid out
         // otherwise, nothing would be replaced and a would be skipped.
         writeFile(t.out("a.wav.json"), bytesOf(t.out("a.wav.json")).replace("\"midiwav\": \"", "\"midiwav\": \"0."));
     },
     usual, true, false},
    {"sidecar of another source", usual,
     [](Resume &t) { writeFile(t.out("a.wav.json"), bytesOf(t.out("b.wav.json"))); }, usual, true, false},
    {"sidecar written before the keys of the tail, the level and the type", usual,
     [](Resume &t) {
         // A sidecar without these keys must still count as made with the defaults, so this row
         // expects a skip.
         t.rewriteSidecar([](QJsonObject &sidecar) {
             for (const char *key : {"type", "tail", "normalize", "clipped_samples"})
                 sidecar.remove(QString::fromLatin1(key));
         });
     },
     usual, true, true},
    {"sidecar written before those keys, another tail", usual,
     [](Resume &t) {
         // The same sidecar with --tail=auto: the missing key must not pass for any tail. b and c,
         // whose sidecars are untouched, are rendered too, since the tail changes for them as
         // well.
         t.rewriteSidecar([](QJsonObject &sidecar) {
             for (const char *key : {"type", "tail", "normalize", "clipped_samples"})
                 sidecar.remove(QString::fromLatin1(key));
         });
     },
     with(usual, {"--tail=auto"}), false, false, false, "tail", "auto"},
    {"result cut short", usual,
     [](Resume &t) {
         // The bytes are read before the file is written over. The half kept begins with the
         // header, so the file still starts like a WAV.
         const QByteArray wav = bytesOf(t.out("a.wav"));
         writeFile(t.out("a.wav"), wav.left(wav.size() / 2));
     },
     usual, true, false},
    {"result removed", usual, [](Resume &t) { QFile::remove(t.out("a.wav")); }, usual, true, false},
    {"result replaced by a run without --sidecar, with another SoundFont", byChannel,
     [](Resume &t) {
         // Only a is converted here, with neither stems nor --sidecar, so a.wav no longer has the
         // bytes that the first run's sidecar goes with, while b and c stay as they were.
         EXPECT_EQ(convert(usual + QStringList{"-s", t.in("silenced.sf2"), "--output=" + t.out(), t.sources[0]}).status,
                   0);
     },
     byChannel, true, false},
    {"other template", usual, nothing, {"--format=m811"}, false, false, false, "format", "m811"},
    {"the same format through another template",
     usual,
     nothing,
     {"--format=s1644", "--rate=22050", "--bits=8"},
     true,
     true},
    {"the default tail said", usual, nothing, with(usual, {"--tail=0,5"}), true, true, false, "tail", "0.5"},
    {"another tail", usual, nothing, with(usual, {"--tail=auto"}), false, false, false, "tail", "auto"},
    {"the same tail", with(usual, {"--tail=auto"}), nothing, with(usual, {"--tail=auto"}), true, true},
    {"normalised", usual, nothing, with(usual, {"--normalize=peak"}), false, false, false, "normalize", "peak=-1"},
    {"another peak", with(usual, {"--normalize=peak"}), nothing, with(usual, {"--normalize=peak=-2"}), false, false,
     false, "normalize", "peak=-2"},
    {"loudness", with(usual, {"--normalize=peak"}), nothing, with(usual, {"--normalize=loudness"}), false, false, false,
     "normalize", "loudness=-16"},
    {"the same loudness said otherwise", with(usual, {"--normalize=loudness"}), nothing,
     with(usual, {"--normalize=loudness=-16"}), true, true, false, "normalize", "loudness=-16"},
    {"24 bits", usual, nothing, with(usual, {"--bits=24"}), false, false, false, "format", QJsonValue()},
    {"another rate", with(usual, {"--bits=24"}), nothing, with(usual, {"--bits=24", "--rate=48000"}), false, false,
     false, "sample_rate", 48000},
    {"mono", with(usual, {"--bits=24"}), nothing, with(usual, {"--bits=24", "--channels=1"}), false, false, false,
     "channels", 1},
    {"the template again", with(usual, {"--bits=24"}), nothing, usual, false, false, false, "format", "s822"},
    {"another type: another result", usual, nothing, with(usual, {"--type=flac", "--bits=16"}), false, false, false,
     "type", "flac"},
    {"the same other type", with(usual, {"--type=flac", "--bits=16"}), nothing,
     with(usual, {"--type=flac", "--bits=16"}), true, true},
    {"other SoundFont", usual, nothing, with(usual, {"-s", "@silenced.sf2"}), false, false},
    {"the same SoundFonts stacked", with(usual, {"-s", "@low.sf2", "-s", "@high.sf2"}), nothing,
     with(usual, {"-s", "@low.sf2", "-s", "@high.sf2"}), true, true},
    {"the SoundFonts the other way round", with(usual, {"-s", "@low.sf2", "-s", "@high.sf2"}), nothing,
     with(usual, {"-s", "@high.sf2", "-s", "@low.sf2"}), false, false},
    {"one SoundFont of two", with(usual, {"-s", "@low.sf2", "-s", "@high.sf2"}), nothing,
     with(usual, {"-s", "@high.sf2"}), false, false},
    {"the same SoundFonts elsewhere", with(usual, {"-s", "@high.sf2", "-s", "@elsewhere/low.sf2"}), nothing,
     with(usual, {"-s", "@high.sf2", "-s", "@low.sf2"}), true, true},
    {"one SoundFont more", with(usual, {"-s", "@high.sf2", "-s", "@low.sf2"}), nothing,
     with(usual, {"-s", "@high.sf2", "-s", "@low.sf2", "-s", "@fifth.sf2"}), false, false},
    {"a SoundFont below written over", with(usual, {"-s", "@high.sf2", "-s", "@low.sf2", "-s", "@fifth.sf2"}),
     [](Resume &t) { writeFile(t.in("low.sf2"), miditest::tinySoundFont(0, 0, 20)); },
     with(usual, {"-s", "@high.sf2", "-s", "@low.sf2", "-s", "@fifth.sf2"}), false, false},
    {"same stems", byChannel, nothing, byChannel, true, true},
    {"a stem removed", byChannel, [](Resume &t) { QFile::remove(t.out("a.ch10.wav")); }, byChannel, true, false},
    {"stems by track after stems by channel", byChannel, nothing, byTrack, false, false},
    {"stems by channel after stems by track", byTrack, nothing, byChannel, false, false},
    {"no stems after stems", byChannel, nothing, usual, false, false},
    {"source changed to fewer stems", byChannel, [](Resume &t) { writeFile(t.sources[0], duoFile(true)); }, byChannel,
     true, false},
    {"sidecar naming its files as an earlier version did", byChannel,
     [](Resume &t) { t.rewriteSidecar(absoluteNames); }, byChannel, true, true},
    {"sidecar naming a stem that is none", byChannel,
     [](Resume &t) {
         // b.wav does exist in the folder, as the result of another source: finding a file of that
         // name must not be enough to keep a.
         t.rewriteSidecar([](QJsonObject &sidecar) {
             QJsonArray stems = sidecar.value("stem_files").toArray();
             QJsonObject entry = stems.first().toObject();
             entry.insert("result", "b.wav");
             // Qt's JSON classes hand out copies, so the edited entry has to go back into the
             // array, and the array into the sidecar, or the change would be lost.
             stems.replace(0, entry);
             sidecar.insert("stem_files", stems);
         });
     },
     byChannel, true, false},
    {"same labels", labelled, nothing, labelled, true, true, false, "notes_file", "a.wav.notes.csv"},
    {"a notes file removed", labelled, [](Resume &t) { QFile::remove(t.out("a.wav.notes.csv")); }, labelled, true,
     false, false, "notes_file", "a.wav.notes.csv"},
    {"labels asked after none", usual, nothing, labelled, false, false, false, "beats_file", "a.wav.beats.csv"},
    {"no labels after labels: their files go", labelled, nothing, usual, false, false, false, "notes_file",
     QJsonValue::Undefined},
    {"beats alone after notes and beats", labelled, nothing, with(usual, {"--beats"}), false, false, false,
     "notes_file", QJsonValue::Undefined},
    {"sidecar naming a notes file that is none", labelled,
     [](Resume &t) { t.rewriteSidecar([](QJsonObject &sidecar) { sidecar.insert("notes_file", "b.wav"); }); }, labelled,
     true, false},
    {"folder copied, labels too", labelled, [](Resume &t) { t.copyOutput(); }, labelled, true, true, true},
    {"transposed", usual, nothing, with(usual, {"--transpose=2"}), false, false, false, "transpose", 2},
    {"the same transposition", with(usual, {"--transpose=2"}), nothing, with(usual, {"--transpose=2"}), true, true},
    {"transposed back", with(usual, {"--transpose=2"}), nothing, usual, false, false, false, "transpose",
     QJsonValue::Undefined},
    {"faster", usual, nothing, with(usual, {"--tempo=1.5"}), false, false, false, "tempo", 1.5},
    {"without reverb", usual, nothing, with(usual, {"--reverb=off"}), false, false, false, "reverb", "off"},
    {"another chorus", with(usual, {"--chorus=0.5"}), nothing, with(usual, {"--chorus=0.25"}), false, false, false,
     "chorus", 0.25},
    {"the same draw", with(usual, {"--random=transpose=-2..2,tempo=0.9..1.1", "--seed=1"}), nothing,
     with(usual, {"--random=tempo=0.9..1.1,transpose=-2..2", "--seed=1"}), true, true, false, "random",
     "transpose=-2..2,tempo=0.9..1.1"},
    {"another seed", with(usual, {"--random=tempo=0.9..1.1", "--seed=1"}), nothing,
     with(usual, {"--random=tempo=0.9..1.1", "--seed=2"}), false, false, false, "seed", "2"},
    {"a wider draw", with(usual, {"--random=tempo=0.9..1.1", "--seed=1"}), nothing,
     with(usual, {"--random=tempo=0.9..1.1,reverb=0..1", "--seed=1"}), false, false},
    {"values drawn edited", with(usual, {"--random=tempo=0.9..1.1", "--seed=1"}),
     [](Resume &t) { t.rewriteSidecar([](QJsonObject &sidecar) { sidecar.insert("drawn", QJsonObject{{"tempo", 2}}); }); },
     with(usual, {"--random=tempo=0.9..1.1", "--seed=1"}), true, false},
    {"stems brought to a loudness", byChannel, nothing, with(byChannel, {"--stem-loudness=-20"}), false, false, false,
     "stem_loudness", -20},
    {"folder copied", byChannel, [](Resume &t) { t.copyOutput(); }, byChannel, true, true, true},
    {"folder copied, a stem removed in the copy", byChannel,
     [](Resume &t) {
         // The stem goes from the copy alone and stays in the first folder. As a must be rendered
         // again, the stems have to be looked for beside the copied sidecar.
         t.copyOutput();
         QFile::remove(QDir(t.copy).filePath("a.ch01.wav"));
     },
     byChannel, true, false, true},
};

// Whatever --resume does, it ends with the bytes of a clean run with its own
// settings, each result agreeing with its sidecar, and beside a result only
// its sidecar and the stems that sidecar lists: never stems of a set it
// replaced.
TEST_P(Resume, RendersAgainOnlyWhatNoLongerHolds)
{
    const ResumeCase &c = GetParam();
    const QStringList settings = resolved(c.settings);
    // Without a first run that succeeded there is nothing to resume, so the test stops here.
    ASSERT_EQ(convert(resolved(c.first) + QStringList{"--sidecar", "--output=" + out()} + sources).status, 0);
    // After this, the sources, the SoundFonts and the files written may differ from what the first
    // run saw; everything below reads them as they are now.
    c.change(*this);
    const QString folder = c.inCopy ? copy : out();
    // Looks for this exact argument; a row asking for another type would need its own case here,
    // or the test would look for WAV files.
    const QString type = settings.contains("--type=flac") ? "flac" : "wav";
    // "a.mid" gives "a.wav" or "a.flac" in the folder of the second run.
    const auto result = [&](const QString &name) {
        return QDir(folder).filePath(QString(name).replace(".mid", "." + type));
    };
    const QString report = in("report.jsonl");
    // --sidecar is not passed, yet the sidecars are read below even for rendered files: --resume
    // has to write them by itself.
    const Outcome r = convert(settings + QStringList{"--resume", "--report=" + report, "--output=" + folder} + sources);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QMap<QString, QJsonObject> reported = bySource(reportLines(report));
    // The map is keyed by source, so three entries mean that each source was reported.
    ASSERT_EQ(reported.size(), 3);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const bool skipped = i == 0 ? c.aSkipped : c.othersSkipped;
        // For the row "sidecar removed", a must be "converted" while b and c are "skipped".
        EXPECT_EQ(reported.value(sources[i]).value("status").toString(), skipped ? "skipped" : "converted")
            << names[i].toStdString();
        // Whatever was done, a result and its sidecar now agree.
        const QString written = result(names[i]);
        // The hash is that of the source as it stands now: where a row changed a.mid, a sidecar
        // left from the first run fails here.
        EXPECT_EQ(jsonFile(written + ".json").value("source_sha256").toString(), sha256(bytesOf(sources[i])));
        EXPECT_EQ(jsonFile(written + ".json").value("frames").toInteger(), mediatest::readWavHeader(written).frames);
    }
    // Only a's sidecar is looked at. In a row where a is skipped, this checks what the first run
    // recorded, as with "0.5" for a tail of "0,5".
    if (c.key)
        EXPECT_EQ(jsonFile(result("a.mid") + ".json").value(QString::fromLatin1(c.key)), c.value);

    // The bytes of a clean run, stems included, and nothing else of a's.
    QTemporaryDir clean;
    // Made after the change, from the same source and SoundFonts as the second run, in an empty
    // folder and without --resume, so nothing earlier can slip into the reference.
    ASSERT_EQ(convert(settings + QStringList{"--output=" + clean.path(), sources[0]}).status, 0);
    QStringList expected;
    for (const QString &name : contents(clean.path())) {
        // Compared inside EXPECT_TRUE so that a failure prints the file's name and not the whole
        // audio data.
        EXPECT_TRUE(bytesOf(QDir(folder).filePath(name)) == bytesOf(QDir(clean.path()).filePath(name)))
            << name.toStdString() << ": not the bytes of a clean run";
        expected << name;
    }
    // companionsOf() leaves out the result itself, and the clean run writes no sidecar. With stems
    // by channel, a.wav, a.ch01.wav and a.ch10.wav thus become a.ch01.wav, a.ch10.wav and
    // a.wav.json.
    expected.removeOne(media::fileNameOf(result("a.mid")));
    expected << media::fileNameOf(result("a.mid")) + ".json";
    expected.sort();
    // Order counts in this comparison, hence the sort above. A stem left from the first run shows
    // up as one name too many; when the type changes to FLAC, the old WAV files don't count.
    EXPECT_EQ(companionsOf(result("a.mid")), expected);

    // Standard output names the results written, not those kept.
    const QStringList told = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    // Each result written is expected as a line of its own, with its full path.
    EXPECT_EQ(told.contains(result("a.mid")), !c.aSkipped) << r.out.toStdString();
    EXPECT_EQ(told.contains(result("b.mid")), !c.othersSkipped) << r.out.toStdString();
    // When all three are skipped, nothing at all may be printed, not even a summary.
    EXPECT_EQ(told.isEmpty(), c.aSkipped && c.othersSkipped) << r.out.toStdString();
}

// Each row becomes one test with its own fixture, and so its own set of source files and
// SoundFonts: no row sees the changes of another.
INSTANTIATE_TEST_SUITE_P(Table, Resume, ::testing::ValuesIn(resumeCases),
                         [](const ::testing::TestParamInfo<ResumeCase> &info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores: "24 bits"
                             // becomes "24_bits". The cast is needed because std::isalnum is
                             // undefined for a negative char.
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
