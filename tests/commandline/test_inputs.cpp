// midiwav --convert over large batches, run as a process: lists of paths,
// folders walked, shares of a list, a time limit per file.
#include "commandlinekit.h"

#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace commandlinetest;

// The program run with `input` on its standard input.
Outcome runWith(const QStringList &arguments, const QByteArray &input = {})
{
    return run({.arguments = arguments, .input = input});
}

class ConvertInputs : public Folders {};

// The options of large batches, their mistakes and the exit statuses: 0 when
// every file is converted, 1 when some are not or a list cannot be read (the
// command line itself is right), 2 when the command line is wrong.
TEST_F(ConvertInputs, OptionsErrorsAndExitStatuses)
{
    const QString fanfare = midi("fanfare.midi");
    const QString nyquist = midi("nyquist_test.mid");
    const QString click = midi("ardour_click.mid");
    ASSERT_TRUE(writeFile(in("list"), (fanfare + "\n\n" + nyquist + "\n").toUtf8()));
    ASSERT_TRUE(writeFile(in("empty"), ""));
    copyMidi("fanfare.midi", "tree/fanfare.midi");
    copyMidi("nyquist_test.mid", "tree/sub/NYQUIST.MID");
    // Same names in different folders, kept apart by --base.
    const QString rockSong = copyMidi("ardour_click.mid", "nest/rock/song.mid");
    const QString jazzSong = copyMidi("ardour_click.mid", "nest/jazz/song.mid");
    ASSERT_TRUE(writeFile(in("nested"), (rockSong + "\n" + jazzSong + "\n" + click + "\n").toUtf8()));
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
         {"--convert", "-j1", click, "--files-from", in("list")},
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
        {"an empty list", {"--convert", "--files-from", in("empty")}, {}, 0, {"0 fichier(s) converti(s) sur 0"}, {}},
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
         {"--convert", in("tree")},
         {},
         1,
         {in("tree") + " : est un dossier"},
         {"Anom.log"}},
        {"a folder walked",
         {"--convert", "-j1", "--recursive", in("tree")},
         {},
         0,
         {"2 fichier(s) converti(s) sur 2"},
         {"fanfare.wav", "sub/NYQUIST.wav"},
         out("fanfare.wav") + "\n" + out("sub/NYQUIST.wav") + "\n"},
        {"a list keeping its tree under --base",
         {"--convert", "-j1", "--files-from", in("nested"), "--base", in("nest")},
         {},
         1,
         {click + " : hors du dossier de --base " + in("nest"),
          "2 fichier(s) converti(s) sur 3, 1 refusé(s), 0 en échec"},
         {"Anom.log", "jazz/song.wav", "rock/song.wav"},
         out("rock/song.wav") + "\n" + out("jazz/song.wav") + "\n"},
        {"the second share of two",
         {"--convert", "--shard=2/2", "--files-from", in("list"), click},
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
         {"--convert", "--shard=1/2", "-r", in("tree")},
         {},
         2,
         {"--shard ne va pas avec --recursive", "--files-from liste -0 --base DOSSIER", usage},
         {}},
        {"the window does not walk",
         {"--recursive", in("tree")},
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
        expectOutcome(runWith(arguments, c.input), c.exitCode, c.out, c.messages);
        EXPECT_EQ(tree(out()), c.results);
    }
    // The file stopped is logged as the window logs what it cannot convert.
    EXPECT_EQ(bytesOf(out("Anom.log")), QByteArray()) << "the last case logged nothing";
}

// A walked folder's results keep its tree, with the bytes each source gives
// when it is converted alone.
TEST_F(ConvertInputs, AWalkedTreeGivesTheSameBytes)
{
    const QStringList sources = {
        copyMidi("fanfare.midi", "midi/fanfare.midi"),
        copyMidi("MIDIOkFormat2.mid", "midi/rock/MIDIOkFormat2.rmi"),
        copyMidi("test-2-tracks-type-2.mid", "midi/rock/deep/er/test-2-tracks-type-2.mid"),
        copyMidi("nyquist_test.mid", "midi/jazz/nyquist_test.mid"),
    };
    const QStringList results = {"fanfare.wav", "jazz/nyquist_test.wav", "rock/MIDIOkFormat2.wav",
                                 "rock/deep/er/test-2-tracks-type-2.wav"};
    ASSERT_TRUE(writeFile(in("midi/rock/notes.txt"), "not MIDI"));
    const Outcome walked =
        runWith({"--convert", "--format=s1644", "-j2", "-r", "--output=" + out("walked"), in("midi")});
    ASSERT_EQ(walked.status, 0) << walked.err.toStdString();
    EXPECT_EQ(tree(out("walked")), results);

    const Outcome alone =
        runWith(QStringList{"--convert", "--format=s1644", "-j2", "--output=" + out("alone")} + sources);
    ASSERT_EQ(alone.status, 0) << alone.err.toStdString();
    for (const QString &result : results) {
        SCOPED_TRACE(result.toStdString());
        const QByteArray reference = bytesOf(out("alone/" + QFileInfo(result).fileName()));
        ASSERT_GT(reference.size(), 44);
        EXPECT_TRUE(bytesOf(out("walked/" + result)) == reference);
    }
}

// Inputs refused before any is rendered are told, logged and reported as a
// missing file is: a link to nothing met in a folder walked, a file outside
// the base.
TEST_F(ConvertInputs, InputsRefusedAreReported)
{
    copyMidi("ardour_click.mid", "nest/rock/song.mid");
    copyMidi("ardour_click.mid", "nest/jazz/song.mid");
    ASSERT_EQ(::symlink("nowhere.mid", in("nest/jazz/gone.mid").toUtf8().constData()), 0);
    const QString outside = copyMidi("ardour_click.mid", "outside.mid");
    const Outcome r = runWith({"--convert", "-j1", "-r", "--base=" + in("nest"), "--output=" + out(),
                               "--report=" + in("report.jsonl"), in("nest/jazz"), in("nest/rock"), outside});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_EQ(r.outText(), out("jazz/song.wav") + "\n" + out("rock/song.wav") + "\n");
    EXPECT_TRUE(r.errText().contains(in("nest/jazz/gone.mid") + " : Aucun fichier ou dossier de ce type"))
        << r.err.toStdString();
    EXPECT_TRUE(r.errText().contains("2 fichier(s) converti(s) sur 4, 2 refusé(s)")) << r.err.toStdString();
    const QByteArray logged = bytesOf(out("Anom.log"));
    EXPECT_TRUE(logged.contains((in("nest/jazz/gone.mid") + " illisible").toUtf8())) << logged.data();
    EXPECT_TRUE(logged.contains((outside + " illisible").toUtf8())) << logged.data();

    QStringList reasons;
    for (const QJsonObject &entry : reportLines(in("report.jsonl")))
        reasons << entry["source"].toString() + " " + entry["status"].toString() + " " + entry["reason"].toString();
    reasons.sort(); // in the order they ended
    EXPECT_EQ(
        reasons,
        (QStringList{in("nest/jazz/gone.mid") + " refused ENOENT", in("nest/jazz/song.mid") + " converted converted",
                     in("nest/rock/song.mid") + " converted converted", outside + " refused outside_base"}));
}

// A stem's name is another input's result: the first input to claim it keeps
// it, in either order, and no path is written twice.
TEST_F(ConvertInputs, StemsAndResultsClaimNamesAlike)
{
    const QString song = copyMidi("fanfare.midi", "x.mid");
    const QString stem = copyMidi("ardour_click.mid", "x.ch01.mid");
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
        const Outcome r = runWith(QStringList{"--convert", "-j1", "--stems=channel", "--output=" + out()} + c.sources);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        const QStringList written = r.outText().split(u'\n', Qt::SkipEmptyParts);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_EQ(QSet<QString>(written.begin(), written.end()).size(), written.size()) << r.out.toStdString();
        EXPECT_TRUE(r.errText().contains(c.refused + " : même résultat qu'un fichier précédent (" + c.clash
                                         + "), non converti"))
            << r.err.toStdString();
        EXPECT_TRUE(r.errText().contains("1 fichier(s) converti(s) sur 2")) << r.err.toStdString();
    }
}

// N processes given the same list convert each input exactly once, with the
// bytes of one process converting it all; a collision across shares is told
// by the share of the second input, a missing file by its own share alone.
TEST_F(ConvertInputs, SharesCoverTheListOnce)
{
    QStringList list;
    for (int i = 0; i < 8; ++i)
        list << copyMidi(i % 2 ? "fanfare.midi" : "ardour_click.mid", QStringLiteral("m/%1.mid").arg(i));
    list.insert(3, copyMidi("nyquist_test.mid", "other/2.mid")); // the result of m/2.mid, in another share
    list.insert(5, in("absent.mid"));
    ASSERT_TRUE(writeFile(in("list"), list.join(u'\n').toUtf8()));

    const Outcome whole = runWith({"--convert", "--files-from=" + in("list"), "--output=" + out("whole")});
    EXPECT_EQ(whole.status, 1) << whole.err.toStdString();
    const QStringList expected = tree(out("whole"));
    ASSERT_EQ(expected.size(), 9) << expected.join(' ').toStdString(); // 8 results and Anom.log

    QStringList written;
    QByteArray log;
    const int shares = 3;
    for (int k = 1; k <= shares; ++k) {
        const Outcome r = runWith({"--convert", QStringLiteral("--shard=%1/%2").arg(k).arg(shares),
                                   "--files-from=" + in("list"), "--output=" + out("shared")});
        written += r.outText().split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(r.errText().count("même résultat qu'un fichier précédent"), k == 1 ? 1 : 0) << r.err.toStdString();
        EXPECT_EQ(r.errText().count("absent.mid : Aucun fichier"), k == 3 ? 1 : 0) << r.err.toStdString();
    }
    EXPECT_EQ(written.size(), 8);
    EXPECT_EQ(QSet<QString>(written.begin(), written.end()).size(), 8) << "a result written twice";
    EXPECT_EQ(tree(out("shared")), expected);
    for (const QString &result : expected)
        EXPECT_TRUE(bytesOf(out("whole/" + result)) == bytesOf(out("shared/" + result))) << result.toStdString();
}

} // namespace
