// Variety from the command line: the options refused, the same bytes for the
// same seed however the batch is shared out, the tempo's length judged, and
// the README's dataset example run as it stands.
#include "commandlinekit.h"
#include "tests/midi/midifilebuilder.h"
#include "tests/midi/soundfontbuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace commandlinetest;

// Each refused with status 2 before anything is read, and told why in French.
TEST(VariationOptions, RefusedWithTheirReason)
{
    const struct {
        QStringList arguments;
        const char *told;
    } cases[] = {
        {{"--transpose=25"}, "--transpose demande un nombre entier de demi-tons de -24 à 24, pas « 25 »"},
        {{"--transpose=un"}, "--transpose demande un nombre entier"},
        {{"--tempo=0.2"}, "--tempo demande un facteur de 0,25 à 4, pas « 0.2 »"},
        {{"--tempo=5"}, "--tempo demande un facteur"},
        {{"--reverb=1.5"}, "--reverb demande un niveau de 0 à 1, ou off, pas « 1.5 »"},
        {{"--chorus=on"}, "--chorus demande un niveau de 0 à 1, ou off"},
        {{"--random=transpose=5..-5", "--seed=1"}, "--random : transpose demande A..B"},
        {{"--random=transpose=-30..0", "--seed=1"}, "--random : transpose demande A..B"},
        {{"--random=tempo=0.1..1", "--seed=1"}, "--random : tempo demande A..B, deux facteurs de 0.25 à 4"},
        {{"--random=tempo=0,9..1,1", "--seed=1"}, "--random : tempo demande A..B"}, // numbers take a point
        {{"--random=reverb=0..2", "--seed=1"}, "--random : reverb demande A..B, deux niveaux de 0 à 1"},
        {{"--random=program=instrument", "--seed=1"}, "« program=instrument » n'est pas un tirage"},
        {{"--random=", "--seed=1"}, "«  » n'est pas un tirage"},
        {{"--random=soundfont=2", "--seed=1"}, "n'est pas un tirage"},
        {{"--random=tempo=1..1.1,tempo=1..1.2", "--seed=1"}, "« tempo » est donné deux fois"},
        {{"--random=soundfont", "--seed=1"}, "--random soundfont tire une SoundFont parmi celles données"},
        {{"--random=transpose=-1..1"}, "--random demande --seed=N"},
        {{"--seed=3"}, "--seed va avec --random"},
        {{"--seed=-1", "--random=program=family"}, "--seed demande un nombre entier de 0 à 18446744073709551615"},
        {{"--seed=18446744073709551616", "--random=program=family"}, "--seed demande un nombre entier"},
        {{"--transpose=2", "--random=transpose=-1..1", "--seed=1"}, "--transpose et --random transpose=... s'excluent"},
        {{"--tempo=2", "--random=tempo=1..2", "--seed=1"}, "--tempo et --random tempo=... s'excluent"},
        {{"--reverb=off", "--random=reverb=0..1", "--seed=1"}, "--reverb et --random reverb=... s'excluent"},
        {{"--stem-loudness=-20"}, "--stem-loudness va avec --stems"},
        {{"--stem-loudness=0", "--stems=channel"}, "--stem-loudness demande une sonie en LUFS de -70 à -5, pas « 0 »"},
    };
    for (const auto &c : cases) {
        const Outcome r = convert(c.arguments + QStringList{midi("fanfare.midi")});
        EXPECT_EQ(r.status, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.errText().contains(QString::fromUtf8(c.told)))
            << c.arguments.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    // The window renders none of them.
    const Outcome window = run(Launch{program(), {"--transpose=2", midi("fanfare.midi")}});
    EXPECT_EQ(window.status, 2);
    EXPECT_TRUE(window.errText().contains("--transpose")) << window.err.toStdString();
}

// The indented lines after the README's line "<!-- NAME -->".
QStringList readmeBlock(const char *name)
{
    QFile readme(QStringLiteral(MIDIWAV_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    qsizetype at = lines.indexOf(QStringLiteral("<!-- %1 -->").arg(QLatin1StringView(name)));
    if (at < 0)
        return {};
    while (++at < lines.size() && lines[at].trimmed().isEmpty()) {
    }
    QStringList block;
    for (; at < lines.size() && (lines[at].startsWith("    ") || lines[at].trimmed().isEmpty()); ++at)
        block << lines[at].mid(4);
    return block;
}

class Variety : public Folders {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeFile(in("a.mid"), duoFile()));
        ASSERT_TRUE(writeFile(in("b.mid"), duoFile(true)));
        ASSERT_TRUE(writeFile(in("c.mid"), bytesOf(midi("nyquist_test.mid"))));
        ASSERT_TRUE(writeFile(in("d.mid"), bytesOf(midi("fanfare.midi"))));
        sources = QStringList{in("a.mid"), in("b.mid"), in("c.mid"), in("d.mid")};
    }
    // Every file a run wrote under `folder` but the reports, by name.
    static QMap<QString, QByteArray> filesIn(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        for (const QString &name : tree(folder))
            if (!name.endsWith(".jsonl") && name != "Anom.log")
                files.insert(name, bytesOf(QDir(folder).filePath(name)));
        return files;
    }
    QStringList sources;
};

const QStringList drawing = {"--random=transpose=-5..5,tempo=0.9..1.1,program=family,reverb=0..1", "--seed=42",
                             "--stems=channel", "--sidecar", "--format=m822"};

// Same seed, same options, same bytes: with one job and two, in two shares,
// and with the list the other way round, since a file's draw depends on its
// bytes alone; another seed draws otherwise.
TEST_F(Variety, SameSeedSameBytesHoweverShared)
{
    const auto runInto = [&](const QString &folder, const QStringList &more, const QStringList &inputs) {
        const Outcome r = convert(drawing + more + QStringList{"--output=" + folder} + inputs);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
    };
    runInto(out("one"), {"--jobs=1"}, sources);
    runInto(out("two"), {"--jobs=2"}, sources);
    runInto(out("shares"), {"--jobs=1", "--shard=1/2"}, sources);
    runInto(out("shares"), {"--jobs=1", "--shard=2/2"}, sources);
    QStringList reversed(sources.rbegin(), sources.rend());
    runInto(out("reversed"), {"--jobs=2"}, reversed);

    const QMap<QString, QByteArray> one = filesIn(out("one"));
    ASSERT_GE(one.size(), 12); // four results, their sidecars, their stems
    for (const char *other : {"two", "shares", "reversed"})
        EXPECT_TRUE(filesIn(out(other)) == one) << other;

    // Each file drew for itself, and another seed draws otherwise.
    QStringList drawn;
    for (const char *name : {"a", "b", "c", "d"})
        drawn << QJsonDocument(jsonFile(out("one/") + name + ".wav.json").value("drawn").toObject()).toJson();
    drawn.removeDuplicates();
    EXPECT_EQ(drawn.size(), 4);
    QStringList reseeded = drawing;
    reseeded[1] = "--seed=43";
    ASSERT_EQ(convert(reseeded + QStringList{"--output=" + out("reseeded"), sources[0]}).status, 0);
    EXPECT_NE(jsonFile(out("reseeded/a.wav.json")).value("drawn"), jsonFile(out("one/a.wav.json")).value("drawn"));
}

// The report line of a file carries what was drawn for it, as its sidecar does.
TEST_F(Variety, ReportTellsTheDraw)
{
    const QString report = in("report.jsonl");
    ASSERT_EQ(convert(drawing + QStringList{"--report=" + report, "--output=" + out(), sources[0]}).status, 0);
    const std::vector<QJsonObject> lines = reportLines(report);
    ASSERT_EQ(lines.size(), 1u);
    const QJsonObject drawn = lines[0].value("drawn").toObject();
    EXPECT_EQ(drawn, jsonFile(out("a.wav.json")).value("drawn").toObject());
    EXPECT_EQ(drawn.keys(), (QStringList{"program_shift", "reverb", "tempo", "transpose"}));
    EXPECT_EQ(drawn.value("program_shift").toArray().size(), 16);
    const double tempo = drawn.value("tempo").toDouble();
    EXPECT_TRUE(tempo >= 0.9 && tempo <= 1.1) << tempo;
}

// The README's account of the draw, in Python, predicts what a sidecar says
// was drawn, from the seed and the source's SHA-256 alone.
TEST_F(Variety, ReadmeDrawPredictsTheSidecar)
{
    const QStringList block = readmeBlock("draw-in-python");
    ASSERT_GT(block.size(), 5);
    const QStringList drawingAll = {"--random=transpose=-5..5,tempo=0.9..1.1,program=family,soundfont,reverb=0..1",
                                    "--seed=42",
                                    "--sidecar",
                                    "-s",
                                    smallSoundFont(),
                                    "-s",
                                    smallSoundFont(),
                                    "--output=" + out()};
    ASSERT_EQ(convert(drawingAll + sources).status, 0);
    const QString predict = block.join('\n') + QStringLiteral(R"(
import json, sys
for path in sys.argv[1:]:
    sha = json.load(open(path))["source_sha256"]
    program = stream(42, sha, "program")
    print(json.dumps({"transpose": whole(stream(42, sha, "transpose"), -5, 5),
                      "tempo": real(stream(42, sha, "tempo"), 0.9, 1.1),
                      "reverb": real(stream(42, sha, "reverb"), 0, 1),
                      "program_shift": [whole(program, 0, 7) for family in range(16)],
                      "soundfont": whole(stream(42, sha, "soundfont"), 0, 1) + 1}, sort_keys=True))
)");
    QStringList sidecars;
    QStringList told;
    for (const char *name : {"a", "b", "c", "d"}) {
        sidecars << out(QString::fromLatin1(name) + ".wav.json");
        told << QString::fromUtf8(
            QJsonDocument(jsonFile(sidecars.last()).value("drawn").toObject()).toJson(QJsonDocument::Compact));
    }
    const Outcome r = run(Launch{"/usr/bin/python3", QStringList{"-c", predict} + sidecars});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QStringList predicted;
    for (const QString &line : r.outText().split(u'\n', Qt::SkipEmptyParts))
        predicted << QString::fromUtf8(QJsonDocument::fromJson(line.toUtf8()).toJson(QJsonDocument::Compact));
    EXPECT_EQ(predicted, told);
}

// A file that draws a SoundFont plays it alone: the bytes of a run with that
// SoundFont only; the sidecar lists the SoundFonts given, in order.
TEST_F(Variety, DrawnSoundFontPlaysAlone)
{
    ASSERT_TRUE(writeThreeSoundFonts(scratch.path()));
    const QStringList soundFonts = {"-s", in("low.sf2"), "-s", in("high.sf2")};
    ASSERT_EQ(
        convert(soundFonts + QStringList{"--random=soundfont", "--seed=5", "--sidecar", "--output=" + out()} + sources)
            .status,
        0);
    QSet<int> drawn;
    for (const char *name : {"a", "b", "c", "d"}) {
        const QJsonObject sidecar = jsonFile(out(name) + ".wav.json");
        const int place = sidecar.value("drawn").toObject().value("soundfont").toInt();
        ASSERT_TRUE(place == 1 || place == 2) << name;
        drawn.insert(place);
        const QJsonArray listed = sidecar.value("soundfonts").toArray();
        ASSERT_EQ(listed.size(), 2);
        EXPECT_EQ(listed[1].toObject().value("sha256").toString(), sha256(bytesOf(in("high.sf2"))));
        const QString alone = out(QString("alone/") + name);
        ASSERT_EQ(convert({"-s", soundFonts[2 * place - 1], "--output=" + alone, in(QString(name) + ".mid")}).status,
                  0);
        EXPECT_TRUE(bytesOf(out(name) + ".wav") == bytesOf(alone + "/" + name + ".wav")) << name;
    }
    EXPECT_EQ(drawn.size(), 2); // both drawn, among four files
}

// The 60 minutes are those of the result as played: 20 minutes four times
// slower are refused, 70 minutes four times faster are converted, at a
// quarter of their length.
TEST_F(Variety, SixtyMinutesJudgedAfterTheTempo)
{
    using miditest::Track;
    // At 500 ticks a quarter and 120 bpm, a tick is a millisecond.
    const auto lasting = [](std::uint32_t minutes) {
        return miditest::smf(0, 500,
                             {Track().event(0, {0x90, 60, 100}).event(500, {0x80, 60, 0}).end(minutes * 60000)});
    };
    ASSERT_TRUE(writeFile(in("twenty.mid"), lasting(20)));
    ASSERT_TRUE(writeFile(in("seventy.mid"), lasting(70)));
    const QString report = in("report.jsonl");
    const Outcome slow = convert({"--tempo=0.25", "--report=" + report, "--output=" + out(), in("twenty.mid")});
    EXPECT_EQ(slow.status, 1);
    const Outcome plain = convert({"--report=" + report, "--output=" + out(), in("seventy.mid")});
    EXPECT_EQ(plain.status, 1);
    const Outcome fast =
        convert({"--tempo=4", "--format=m811", "--report=" + report, "--output=" + out(), in("seventy.mid")});
    EXPECT_EQ(fast.status, 0) << fast.err.toStdString();
    const std::vector<QJsonObject> lines = reportLines(report);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].value("reason").toString(), "too_long");
    EXPECT_EQ(lines[1].value("reason").toString(), "too_long");
    EXPECT_EQ(lines[2].value("reason").toString(), "converted");
    // The note's half second, then the minutes: a quarter of it, and the tail.
    EXPECT_DOUBLE_EQ(lines[2].value("seconds").toDouble(), (70 * 60 + 0.5) / 4 + 0.5);
}

// The README's example, run as it stands: the lines after its marker, with
// its variables set to generated files and tiny SoundFonts; both shares give
// the bytes one process gives.
TEST_F(Variety, ReadmeDatasetExampleRuns)
{
    const QStringList block = readmeBlock("dataset-example");
    ASSERT_GT(block.size(), 2);

    ASSERT_TRUE(QDir().mkpath(in("midi/rock")));
    ASSERT_TRUE(writeFile(in("midi/rock/a.mid"), duoFile()));
    ASSERT_TRUE(writeFile(in("midi/rock/b.mid"), bytesOf(midi("fanfare.midi"))));
    ASSERT_TRUE(writeFile(in("midi/c.mid"), duoFile(true)));
    ASSERT_TRUE(writeFile(in("gm.sf2"), bytesOf(smallSoundFont())));
    ASSERT_TRUE(writeFile(in("sine.sf2"), miditest::tinySoundFont(0, 40, 100)));
    // Run in two shares, then in one: the same files.
    const auto runExample = [&](const QString &shares, const QString &dataset, const QString &reports) {
        QProcessEnvironment environment = commandlinetest::environment();
        environment.insert("PATH", QFileInfo(program()).absolutePath() + ":" + environment.value("PATH"));
        for (const auto &[name, value] : {std::pair{"midi", in("midi")},
                                          {"list", in("list")},
                                          {"out", dataset},
                                          {"reports", reports},
                                          {"n", shares},
                                          {"sf1", in("gm.sf2")},
                                          {"sf2", in("sine.sf2")}})
            environment.insert(name, value);
        const Outcome r =
            run(Launch{"/bin/bash", {"-euo", "pipefail", "-c", block.join('\n')}, environment, scratch.path()});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
    };
    runExample("2", out("dataset"), in("reports"));
    runExample("1", out("single"), in("single reports"));

    // Every source rendered once, in the sources' tree, with its stems and
    // what was drawn for it.
    for (const char *name : {"rock/a", "rock/b", "c"}) {
        const QJsonObject sidecar = jsonFile(out("dataset/") + name + ".wav.json");
        EXPECT_FALSE(sidecar.value("drawn").toObject().isEmpty()) << name;
        EXPECT_FALSE(sidecar.value("stem_files").toArray().isEmpty()) << name;
    }
    EXPECT_EQ(reportLines(in("reports/1.jsonl")).size() + reportLines(in("reports/2.jsonl")).size(), 3u);
    const QMap<QString, QByteArray> shared = filesIn(out("dataset"));
    EXPECT_GE(shared.size(), 9);
    EXPECT_TRUE(shared == filesIn(out("single")));
}

} // namespace
