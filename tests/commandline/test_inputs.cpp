// midiwav --convert over large batches, run as a process: lists of paths,
// folders walked, shares of a list, a time limit per file.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString program = QStringLiteral(MIDIWAV_PROGRAM);
const QString midiDir = QStringLiteral(MIDIWAV_MIDI_DIR);

QString midi(const QString &name)
{
    return QDir(midiDir).absoluteFilePath(name);
}

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Without a display of any kind; `input` on standard input.
Outcome run(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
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

bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Every file under a folder, relative to it, sorted.
QStringList tree(const QString &folder)
{
    QStringList files;
    const QDir base(folder);
    for (const QFileInfo &info : base.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &inner : tree(info.filePath()))
                files.append(info.fileName() + u'/' + inner);
        } else {
            files.append(info.fileName());
        }
    }
    files.sort();
    return files;
}

class ConvertInputs : public ::testing::Test {
protected:
    QString out(const QString &name = {}) const { return QDir(outDir.path()).filePath(name); }
    QString scratchPath(const QString &name) const { return QDir(scratch.path()).filePath(name); }
    void emptyOut()
    {
        QDir(out()).removeRecursively();
        QDir().mkpath(out());
    }
    // A copy of a MIDI file of ../shared/midi at `name` in the scratch folder.
    QString copy(const QString &source, const QString &name)
    {
        const QString path = scratchPath(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::copy(midi(source), path)) << name.toStdString();
        return path;
    }
    QTemporaryDir outDir;
    QTemporaryDir scratch;
};

// The options of large batches, their mistakes and the exit statuses: 0 when
// every file is converted, 1 when some are not or a list cannot be read (the
// command line itself is right), 2 when the command line is wrong.
TEST_F(ConvertInputs, OptionsErrorsAndExitStatuses)
{
    const QString fanfare = midi("fanfare.midi");
    const QString nyquist = midi("nyquist_test.mid");
    const QString click = midi("ardour_click.mid");
    ASSERT_TRUE(write(scratchPath("list"), (fanfare + "\n\n" + nyquist + "\n").toUtf8()));
    ASSERT_TRUE(write(scratchPath("empty"), ""));
    copy("fanfare.midi", "tree/fanfare.midi");
    copy("nyquist_test.mid", "tree/sub/NYQUIST.MID");
    // Same names in different folders, kept apart by --base.
    const QString rockSong = copy("ardour_click.mid", "nest/rock/song.mid");
    const QString jazzSong = copy("ardour_click.mid", "nest/jazz/song.mid");
    ASSERT_TRUE(write(scratchPath("nested"), (rockSong + "\n" + jazzSong + "\n" + click + "\n").toUtf8()));
    const QString usage = QStringLiteral("Essayez « midiwav --help »");

    const struct {
        const char *name;
        QStringList arguments; // --output=out() follows --convert
        QByteArray input;
        int exitCode;
        QStringList messages;
        QStringList results;
        QString out = {};
    } cases[] = {
        {"a list after the files given",
         {"--convert", "-j1", click, "--files-from", scratchPath("list")},
         {},
         0,
         {"3 fichier(s) converti(s) sur 3, 0 refusé(s), 0 en échec"},
         {"ardour_click.wav", "fanfare.wav", "nyquist_test.wav"},
         out("ardour_click.wav") + "\n" + out("fanfare.wav") + "\n" + out("nyquist_test.wav") + "\n"},
        {"standard input, NUL-separated",
         {"--convert", "-j1", "--files-from=-", "-0", click},
         (nyquist + QChar(0) + fanfare).toUtf8(),
         0,
         {"3 fichier(s) converti(s) sur 3"},
         {"ardour_click.wav", "fanfare.wav", "nyquist_test.wav"},
         out("ardour_click.wav") + "\n" + out("nyquist_test.wav") + "\n" + out("fanfare.wav") + "\n"},
        {"an empty list",
         {"--convert", "--files-from", scratchPath("empty")},
         {},
         0,
         {"0 fichier(s) converti(s) sur 0"},
         {}},
        {"a list that cannot be read",
         {"--convert", fanfare, "--files-from", "/nonexistent/liste"},
         {},
         1,
         {"impossible de lire la liste /nonexistent/liste : Aucun fichier ou dossier de ce type"},
         {}},
        {"a list that is a folder",
         {"--convert", "--files-from", scratch.path()},
         {},
         1,
         {"impossible de lire la liste " + scratch.path() + " : est un dossier"},
         {}},
        {"a folder without --recursive",
         {"--convert", scratchPath("tree")},
         {},
         1,
         {scratchPath("tree") + " : est un dossier"},
         {"Anom.log"}},
        {"a folder walked",
         {"--convert", "-j1", "--recursive", scratchPath("tree")},
         {},
         0,
         {"2 fichier(s) converti(s) sur 2"},
         {"fanfare.wav", "sub/NYQUIST.wav"},
         out("fanfare.wav") + "\n" + out("sub/NYQUIST.wav") + "\n"},
        {"a list keeping its tree under --base",
         {"--convert", "-j1", "--files-from", scratchPath("nested"), "--base", scratchPath("nest")},
         {},
         1,
         {click + " : hors du dossier de --base " + scratchPath("nest"),
          "2 fichier(s) converti(s) sur 3, 1 refusé(s), 0 en échec"},
         {"Anom.log", "jazz/song.wav", "rock/song.wav"},
         out("rock/song.wav") + "\n" + out("jazz/song.wav") + "\n"},
        {"the second share of two",
         {"--convert", "--shard=2/2", "--files-from", scratchPath("list"), click},
         {},
         0,
         {"1 fichier(s) converti(s) sur 1"},
         {"fanfare.wav"},
         out("fanfare.wav") + "\n"},
        {"a share with nothing in it",
         {"--convert", "--shard=5/7", fanfare},
         {},
         0,
         {"0 fichier(s) converti(s) sur 0"},
         {}},
        // Nine minutes of music take seconds to render anywhere; the next file
        // going on is the renderer's test, on a clock of its own.
        {"a file over its time limit",
         {"--convert", "--timeout=0,5", midi("concerto_for_orchestra_1.mid")},
         {},
         1,
         {midi("concerto_for_orchestra_1.mid") + " : rendu arrêté après 0,5 s (--timeout), non converti",
          "0 fichier(s) converti(s) sur 1, 0 refusé(s), 1 en échec", "refus notés dans " + out("Anom.log")},
         {"Anom.log"}},
        {"--null without a list", {"--convert", "-0", fanfare}, {}, 2, {"--null (-0) va avec --files-from", usage}, {}},
        {"a share out of range", {"--convert", "--shard=3/2", fanfare}, {}, 2, {"--shard demande K/N", usage}, {}},
        {"no time",
         {"--convert", "--timeout=0", fanfare},
         {},
         2,
         {"--timeout demande une durée en secondes", usage},
         {}},
        {"no list", {"--convert", "--files-from"}, {}, 2, {"l'option « --files-from » demande une valeur", usage}, {}},
        {"shares of folders walked",
         {"--convert", "--shard=1/2", "-r", scratchPath("tree")},
         {},
         2,
         {"--shard ne va pas avec --recursive", "--files-from liste -0 --base DOSSIER", usage},
         {}},
        {"the window does not walk",
         {"--recursive", scratchPath("tree")},
         {},
         2,
         {"--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert", usage},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        QStringList arguments = c.arguments;
        if (arguments.first() == QStringLiteral("--convert"))
            arguments.insert(1, "--output=" + out());
        const Outcome r = run(arguments, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        for (const QString &message : c.messages)
            EXPECT_TRUE(r.err.contains(message))
                << "missing: " << message.toStdString() << "\nin: " << r.err.toStdString();
        for (const QString &line : r.err.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith("midiwav : ") || line.startsWith(usage)) << line.toStdString();
        EXPECT_EQ(tree(out()), c.results);
    }
    // The file stopped is logged as the window logs what it cannot convert.
    EXPECT_EQ(bytes(out("Anom.log")), QByteArray()) << "the last case logged nothing";
}

// A walked folder's results keep its tree, with the bytes each source gives
// when it is converted alone.
TEST_F(ConvertInputs, AWalkedTreeGivesTheSameBytes)
{
    const QStringList sources = {
        copy("fanfare.midi", "midi/fanfare.midi"),
        copy("MIDIOkFormat2.mid", "midi/rock/MIDIOkFormat2.rmi"),
        copy("test-2-tracks-type-2.mid", "midi/rock/deep/er/test-2-tracks-type-2.mid"),
        copy("nyquist_test.mid", "midi/jazz/nyquist_test.mid"),
    };
    const QStringList results = {"fanfare.wav", "jazz/nyquist_test.wav", "rock/MIDIOkFormat2.wav",
                                 "rock/deep/er/test-2-tracks-type-2.wav"};
    ASSERT_TRUE(write(scratchPath("midi/rock/notes.txt"), "not MIDI"));
    const Outcome walked =
        run({"--convert", "--format=s1644", "-j2", "-r", "--output=" + out("walked"), scratchPath("midi")});
    ASSERT_EQ(walked.exitCode, 0) << walked.err.toStdString();
    EXPECT_EQ(tree(out("walked")), results);

    const Outcome alone = run(QStringList{"--convert", "--format=s1644", "-j2", "--output=" + out("alone")} + sources);
    ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
    for (const QString &result : results) {
        SCOPED_TRACE(result.toStdString());
        const QByteArray reference = bytes(out("alone/" + QFileInfo(result).fileName()));
        ASSERT_GT(reference.size(), 44);
        EXPECT_TRUE(bytes(out("walked/" + result)) == reference);
    }
}

// Inputs refused before any is rendered are told, logged and reported as a
// missing file is: a link to nothing met in a folder walked, a file outside
// the base.
TEST_F(ConvertInputs, InputsRefusedAreReported)
{
    copy("ardour_click.mid", "nest/rock/song.mid");
    copy("ardour_click.mid", "nest/jazz/song.mid");
    ASSERT_EQ(::symlink("nowhere.mid", scratchPath("nest/jazz/gone.mid").toUtf8().constData()), 0);
    const QString outside = copy("ardour_click.mid", "outside.mid");
    const Outcome r =
        run({"--convert", "-j1", "-r", "--base=" + scratchPath("nest"), "--output=" + out(),
             "--report=" + scratchPath("report.jsonl"), scratchPath("nest/jazz"), scratchPath("nest/rock"), outside});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.out, out("jazz/song.wav") + "\n" + out("rock/song.wav") + "\n");
    EXPECT_TRUE(r.err.contains(scratchPath("nest/jazz/gone.mid") + " : Aucun fichier ou dossier de ce type"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("2 fichier(s) converti(s) sur 4, 2 refusé(s)")) << r.err.toStdString();
    const QByteArray logged = bytes(out("Anom.log"));
    EXPECT_TRUE(logged.contains((scratchPath("nest/jazz/gone.mid") + " illisible").toUtf8())) << logged.data();
    EXPECT_TRUE(logged.contains((outside + " illisible").toUtf8())) << logged.data();

    QStringList reasons;
    for (const QByteArray &line : bytes(scratchPath("report.jsonl")).split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (!entry.isEmpty())
            reasons << entry["source"].toString() + " " + entry["status"].toString() + " " + entry["reason"].toString();
    }
    reasons.sort(); // in the order they ended
    EXPECT_EQ(
        reasons,
        (QStringList{scratchPath("nest/jazz/gone.mid") + " refused ENOENT",
                     scratchPath("nest/jazz/song.mid") + " converted converted",
                     scratchPath("nest/rock/song.mid") + " converted converted", outside + " refused outside_base"}));
}

// A stem's name is another input's result: the first input to claim it keeps
// it, in either order, and no path is written twice.
TEST_F(ConvertInputs, StemsAndResultsClaimNamesAlike)
{
    const QString song = copy("fanfare.midi", "x.mid");
    const QString stem = copy("ardour_click.mid", "x.ch01.mid");
    const struct {
        const char *name;
        QStringList sources;
        QString refused;
        QString clash;
    } cases[] = {
        {"the song first", {song, stem}, stem, out("x.ch01.wav")},
        {"the stem's namesake first", {stem, song}, song, out("x.ch01.wav")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        const Outcome r = run(QStringList{"--convert", "-j1", "--stems=channel", "--output=" + out()} + c.sources);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        const QStringList written = r.out.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_EQ(QSet<QString>(written.begin(), written.end()).size(), written.size()) << r.out.toStdString();
        EXPECT_TRUE(
            r.err.contains(c.refused + " : même résultat qu'un fichier précédent (" + c.clash + "), non converti"))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("1 fichier(s) converti(s) sur 2")) << r.err.toStdString();
    }
}

// N processes given the same list convert each input exactly once, with the
// bytes of one process converting it all; a collision across shares is told
// by the share of the second input, a missing file by its own share alone.
TEST_F(ConvertInputs, SharesCoverTheListOnce)
{
    QStringList list;
    for (int i = 0; i < 8; ++i)
        list << copy(i % 2 ? "fanfare.midi" : "ardour_click.mid", QStringLiteral("m/%1.mid").arg(i));
    list.insert(3, copy("nyquist_test.mid", "other/2.mid")); // the result of m/2.mid, in another share
    list.insert(5, scratchPath("absent.mid"));
    ASSERT_TRUE(write(scratchPath("list"), list.join(u'\n').toUtf8()));

    const Outcome whole = run({"--convert", "--files-from=" + scratchPath("list"), "--output=" + out("whole")});
    EXPECT_EQ(whole.exitCode, 1) << whole.err.toStdString();
    const QStringList expected = tree(out("whole"));
    ASSERT_EQ(expected.size(), 9) << expected.join(' ').toStdString(); // 8 results and Anom.log

    QStringList written;
    QByteArray log;
    const int shares = 3;
    for (int k = 1; k <= shares; ++k) {
        const Outcome r = run({"--convert", QStringLiteral("--shard=%1/%2").arg(k).arg(shares),
                               "--files-from=" + scratchPath("list"), "--output=" + out("shared")});
        written += r.out.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(r.err.count("même résultat qu'un fichier précédent"), k == 1 ? 1 : 0) << r.err.toStdString();
        EXPECT_EQ(r.err.count("absent.mid : Aucun fichier"), k == 3 ? 1 : 0) << r.err.toStdString();
    }
    EXPECT_EQ(written.size(), 8);
    EXPECT_EQ(QSet<QString>(written.begin(), written.end()).size(), 8) << "a result written twice";
    EXPECT_EQ(tree(out("shared")), expected);
    for (const QString &result : expected)
        EXPECT_TRUE(bytes(out("whole/" + result)) == bytes(out("shared/" + result))) << result.toStdString();
}

} // namespace
