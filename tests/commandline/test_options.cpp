/*
 * Drives the command-line parser and the progress line through tables of cases. Each parser row is
 * turned into an argument list by args(), handed to parseArguments(), and the returned Parsed is
 * compared with the row: either its error stays empty and its options match, or its error is the
 * expected French message. The choices parsed for a result are then laid over a template's format
 * and checked again, since some combinations parse well and still cannot be written. The help text
 * is measured against the option table, and the progress texts are compared as exact strings. The
 * tests share no state, so they can run in any order and a new case is usually just a new row.
 */
#include "commandline/options.h"
#include "commandline/optiontable.h"
#include "commandline/progress.h"
#include "commandline/resultchoices.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace commandline;

namespace {

// Builds the list parseArguments() expects, shaped like argv: the program's name comes first, then
// the row's arguments. Rows therefore leave the program's name out. An empty row gives a list of
// one entry, which is how starting the program without arguments is tested.
QStringList args(std::initializer_list<const char *> list)
{
    // The parser must skip this entry. If it were taken for an argument, the row without arguments
    // would report a file named midiwav instead of an empty list.
    QStringList result{QStringLiteral("midiwav")};
    // Reading the bytes as UTF-8 lets a row hold accented arguments, provided this source is
    // stored and compiled as UTF-8.
    for (const char *a : list)
        result.append(QString::fromUtf8(a));
    return result;
}

// One accepted command line and the options it must parse into. Rows are filled by position, so
// the order of the fields is part of every row: a new field belongs at the end, with a default, or
// the existing rows shift or stop compiling. To reach a late field a row has to spell out the ones
// before it, hence the runs of {}, false and {1, 1}.
struct Good {
    const char *name;
    // An initializer_list does not own its strings. Its backing array lives as long as the table
    // because the rows are initialised in place with braces; a row built inside a helper function
    // and returned from it would point at an array that is gone.
    std::initializer_list<const char *> arguments;
    Mode mode;
    bool fast;
    const char *format;
    const char *output;
    // 0 stands for an option that was not given. It cannot be asked for: --jobs=0 is refused among
    // the mistakes below, where the range starts at 1.
    int jobs;
    QStringList files;
    // From here on a row may stop early. The defaults are what the parser must leave when the
    // options are absent, so even the short rows check that nothing was set by accident.
    QStringList soundFonts = {};
    QStringList filesFrom = {};
    bool nullSeparated = false;
    bool recursive = false;
    // Share 1 of 1, the whole batch. The parser must give the same value for --shard=1/1 as for no
    // --shard at all.
    Shard shard = {1, 1};
    // 0 means that no time limit was given. The option itself starts at 0.001, so a parsed limit
    // cannot be confused with an absent one.
    double timeout = 0;
    const char *base = "";
};

// Covers the accepted spellings: long options with = or with a separate value, abbreviations that
// fit one option, letters joined to their value or to each other, and files mixed with options.
// Each row is checked in full, so an option that disturbs a field it should leave alone is caught
// too.
TEST(CommandLineOptions, GnuFormsAreUnderstood)
{
    // Some rows settle which reading wins. In "-o -j a.mid" the option takes the next argument
    // whatever it looks like, so the output is "-j" and jobs stays 0. In "-0r" the two letters are
    // two flags, while in "-j12" the rest is the value 12. After "--", "--format" and "-x.mid" are
    // files. "-V --bogus" asks for the version without complaining about the unknown option, and
    // "--convert --help" gives help although no file is named.
    const Good cases[] = {
        {"window", {}, Mode::Window, false, "s1644", "", 0, {}},
        {"window with files", {"a.mid", "b.kar"}, Mode::Window, false, "s1644", "", 0, {"a.mid", "b.kar"}},
        {"fast window", {"--fast"}, Mode::Window, true, "s1644", "", 0, {}},
        {"defaults", {"--convert", "a.mid"}, Mode::Convert, false, "s1644", "", 0, {"a.mid"}},
        {"equals forms",
         {"--convert", "--format=s1644", "--output=out", "--jobs=3", "a.mid"},
         Mode::Convert,
         false,
         "s1644",
         "out",
         3,
         {"a.mid"}},
        {"separate values",
         {"--convert", "--format", "m811", "--output", "o", "--jobs", "1", "a.mid"},
         Mode::Convert,
         false,
         "m811",
         "o",
         1,
         {"a.mid"}},
        {"files before options",
         {"a.mid", "--convert", "b.mid", "--format", "s822"},
         Mode::Convert,
         false,
         "s822",
         "",
         0,
         {"a.mid", "b.mid"}},
        {"unique abbreviations", {"--conv", "--form=m1632", "a.mid"}, Mode::Convert, false, "m1632", "", 0, {"a.mid"}},
        {"-- ends the options",
         {"--convert", "--", "--format", "-x.mid"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"--format", "-x.mid"}},
        {"help wins", {"--convert", "--help"}, Mode::Help, false, "s1644", "", 0, {}},
        {"version", {"--version"}, Mode::Version, false, "s1644", "", 0, {}},
        {"short forms apart",
         {"--convert", "-f", "s1644", "-o", "out", "-j", "3", "-s", "my.sf2", "a.mid"},
         Mode::Convert,
         false,
         "s1644",
         "out",
         3,
         {"a.mid"},
         {"my.sf2"}},
        {"short forms joined",
         {"--convert", "-fm811", "-oout dir", "-j12", "-s/x/y.sf2", "a.mid"},
         Mode::Convert,
         false,
         "m811",
         "out dir",
         12,
         {"a.mid"},
         {"/x/y.sf2"}},
        {"a value that looks like an option",
         {"--convert", "-o", "-j", "a.mid"},
         Mode::Convert,
         false,
         "s1644",
         "-j",
         0,
         {"a.mid"}},
        {"the window's SoundFont",
         {"--soundfont", "/x/y.sf2", "a.mid"},
         Mode::Window,
         false,
         "s1644",
         "",
         0,
         {"a.mid"},
         {"/x/y.sf2"}},
        {"the window's SoundFont, short and fast",
         {"--fast", "-s/x/y.sf2"},
         Mode::Window,
         true,
         "s1644",
         "",
         0,
         {},
         {"/x/y.sf2"}},
        {"SoundFonts stacked, in the order given",
         {"--convert", "-s", "a.sf2", "--soundfont=b.sf2", "-sc.sf2", "d.mid"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"d.mid"},
         {"a.sf2", "b.sf2", "c.sf2"}},
        {"an empty SoundFont names none",
         {"--convert", "--soundfont=", "-s", "b.sf2", "d.mid"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"d.mid"},
         {"b.sf2"}},
        {"the window's SoundFont, and an empty one",
         {"-s", "", "--soundfont=/x/y.sf2"},
         Mode::Window,
         false,
         "s1644",
         "",
         0,
         {},
         {"/x/y.sf2"}},
        {"-h", {"a.mid", "-h"}, Mode::Help, false, "s1644", "", 0, {}},
        {"-V", {"-V", "--bogus"}, Mode::Version, false, "s1644", "", 0, {}},
        {"a list and no file",
         {"--convert", "--files-from", "list.txt"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {},
         {},
         {"list.txt"}},
        {"lists in order, standard input, NUL-separated",
         {"--convert", "a.mid", "--files-from=-", "-0", "--files-from=more", "b.mid"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"a.mid", "b.mid"},
         {},
         {"-", "more"},
         true},
        {"long forms, abbreviated",
         {"--convert", "--null", "--files=l", "--sh=3/4", "--time=2.5", "--ba=m", "d"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"d"},
         {},
         {"l"},
         true,
         false,
         {3, 4},
         2.5,
         "m"},
        {"short forms joined",
         {"--convert", "-0r", "--files-from", "l", "--shard", "1/1", "--timeout", "0,5", "d"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"d"},
         {},
         {"l"},
         true,
         true,
         {1, 1},
         0.5},
        {"the shortest time limit",
         {"--convert", "--timeout=0.001", "a.mid"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"a.mid"},
         {},
         {},
         false,
         false,
         {1, 1},
         0.001},
        {"the last share of many",
         {"--convert", "--shard=1000000/1000000", "--timeout=31622400", "a.mid"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"a.mid"},
         {},
         {},
         false,
         false,
         {1000000, 1000000},
         31622400},
        {"a list keeping its tree, shared out",
         {"--convert", "--files-from=l", "-0", "--base", "/data/midi", "--shard=2/3"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {},
         {},
         {"l"},
         true,
         false,
         {2, 3},
         0,
         "/data/midi"},
        {"a folder walked from a base, in one share",
         {"--rec", "--convert", "--base=m", "--shard=1/1", "m/rock"},
         Mode::Convert,
         false,
         "s1644",
         "",
         0,
         {"m/rock"},
         {},
         {},
         false,
         true,
         {1, 1},
         0,
         "m"},
    };
    for (const Good &c : cases) {
        // Names the row in each failure message below; without it the line number alone would not
        // tell which case failed, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        const Parsed parsed = parseArguments(args(c.arguments));
        // An expectation rather than an assertion, so the remaining fields and rows are still
        // compared after a wrongly refused command line.
        EXPECT_EQ(parsed.error, QString());
        EXPECT_EQ(parsed.options.mode, c.mode);
        EXPECT_EQ(parsed.options.fast, c.fast);
        EXPECT_EQ(parsed.options.format, QString::fromLatin1(c.format));
        EXPECT_EQ(parsed.options.output, QString::fromLatin1(c.output));
        EXPECT_EQ(parsed.options.jobs, c.jobs);
        // QStringList compares order as well as content. In "a.mid --convert b.mid --format s822"
        // the files must come out as a.mid, b.mid, with the options between them removed.
        EXPECT_EQ(parsed.options.files, c.files);
        // An empty name leaves no entry: "--soundfont= -s b.sf2" must give the single entry b.sf2,
        // not an empty string followed by it. Otherwise the order given is kept, whichever of the
        // three spellings each one used.
        EXPECT_EQ(parsed.options.soundFonts, c.soundFonts);
        EXPECT_EQ(parsed.options.filesFrom, c.filesFrom);
        EXPECT_EQ(parsed.options.nullSeparated, c.nullSeparated);
        EXPECT_EQ(parsed.options.recursive, c.recursive);
        // Shard is compared member by member, which also tells in a failure whether the index or
        // the count went wrong. For --sh=3/4 they are 3 and 4.
        EXPECT_EQ(parsed.options.shard.index, c.shard.index);
        EXPECT_EQ(parsed.options.shard.count, c.shard.count);
        // An exact comparison of doubles. 2.5 and 0.5 have exact binary forms; 0.001 has not, so
        // the parser must round it to the same double as the literal in the row. "0,5" must give
        // 0.5 as well: a decimal comma is accepted like a point.
        EXPECT_EQ(parsed.options.timeoutSeconds, c.timeout);
        EXPECT_EQ(parsed.options.base, QString::fromLatin1(c.base));
    }
}

// Each row breaks one rule and gives the start of the message the user must see. The wording is
// part of the contract here, so rewording a message in the parser means changing it in these rows
// too.
TEST(CommandLineOptions, MistakesAreToldInFrench)
{
    // The messages quote options in two ways. An unknown or ambiguous option is quoted as typed,
    // without its value: --bogus=3 gives « --bogus ». A recognised abbreviation is quoted by its
    // full name: --conv=yes gives « --convert » and --jo gives « --jobs ». The numeric rows sit
    // just outside the limits: a count of 1000001 and a time of 31622401 are refused here, while
    // 1000000 and 31622400 are accepted in the test above.
    const struct {
        std::initializer_list<const char *> arguments;
        // A beginning is enough, so rows that vary one value can stop at the words they share, as
        // "--shard demande K/N" does. Where the quoted value matters, the row goes on to include
        // it.
        const char *message;
    } cases[] = {
        {{"--bogus"}, "option inconnue « --bogus »"},
        {{"--bogus=3", "--convert", "a.mid"}, "option inconnue « --bogus »"},
        {{"-x"}, "option inconnue « -x »"},
        {{"--convert", "a.mid", "--format"}, "l'option « --format » demande une valeur"},
        {{"--convert", "--format=s864", "a.mid"}, "format inconnu « s864 »"},
        {{"--convert", "--format=m822.wav", "a.mid"}, "format inconnu « m822.wav »"},
        {{"--convert", "--jobs=0", "a.mid"}, "--jobs demande un nombre entier de 1 à 256, pas « 0 »"},
        {{"--convert", "--jobs=deux", "a.mid"}, "--jobs demande un nombre entier de 1 à 256, pas « deux »"},
        {{"--convert"}, "aucun fichier MIDI à convertir"},
        {{"--convert", "--fast", "a.mid"}, "--fast vaut pour la fenêtre"},
        {{"--format=s1644"}, "--format, --output et --jobs vont avec --convert"},
        {{"--jobs=2", "a.mid"}, "--format, --output et --jobs vont avec --convert"},
        {{"-j2", "a.mid"}, "--format, --output et --jobs vont avec --convert"},
        // A value given to an option that takes none names the option.
        {{"--convert=yes", "a.mid"}, "l'option « --convert » ne prend pas de valeur"},
        {{"--conv=yes", "a.mid"}, "l'option « --convert » ne prend pas de valeur"},
        {{"--fast=1"}, "l'option « --fast » ne prend pas de valeur"},
        {{"--help=1"}, "l'option « --help » ne prend pas de valeur"},
        // An abbreviation of several options lists them.
        {{"--f", "a.mid"}, "option « --f » ambiguë ; possibilités : --fast --format"},
        {{"--convert", "--f=s822", "a.mid"}, "option « --f » ambiguë ; possibilités : --fast --format"},
        {{"--convert", "--st=track", "a.mid"}, "option « --st » ambiguë ; possibilités : --stems --stem-loudness"},
        {{"--convert", "--fo=s822", "a.mid", "--fas"}, "--fast vaut pour la fenêtre"},
        // Short forms: the letter as given, the long name as given.
        {{"--convert", "a.mid", "-j"}, "l'option « -j » demande une valeur"},
        {{"--convert", "a.mid", "--jo"}, "l'option « --jobs » demande une valeur"},
        {{"--convert", "a.mid", "-o"}, "l'option « -o » demande une valeur"},
        {{"--convert", "-xV", "a.mid"}, "option inconnue « -x »"},
        {{"--convert", "-j0", "a.mid"}, "--jobs demande un nombre entier de 1 à 256, pas « 0 »"},
        {{"--convert", "-fq822", "a.mid"}, "format inconnu « q822 »"},
        // The options of large batches.
        {{"--convert", "--files-from"}, "l'option « --files-from » demande une valeur"},
        {{"--convert", "-0", "a.mid"}, "--null (-0) va avec --files-from"},
        {{"--convert", "--null", "a.mid"}, "--null (-0) va avec --files-from"},
        {{"--recursive", "dossier"},
         "--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert"},
        {{"--files-from=l"}, "--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert"},
        {{"--timeout=5"}, "--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert"},
        {{"--shard=1/2"}, "--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert"},
        {{"--base=m", "a.mid"}, "--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert"},
        {{"--convert", "--base=", "a.mid"}, "--base demande un dossier"},
        {{"--convert", "a.mid", "--base"}, "l'option « --base » demande une valeur"},
        {{"--convert", "--base=m", "--output-file=a.wav", "m/a.mid"},
         "--output-file nomme le résultat d'un seul fichier MIDI, donné sur la ligne de commande, sans --files-from, "
         "--recursive ni --base"},
        // Processes walking folders on their own cannot agree on their shares.
        {{"--convert", "-r", "--shard=1/2", "dossier"},
         "--shard ne va pas avec --recursive : chaque processus parcourrait les dossiers de son côté"},
        {{"--convert", "--shard=4/4", "--base=m", "--recursive", "m"}, "--shard ne va pas avec --recursive"},
        {{"--recursive=oui", "--convert", "d"}, "l'option « --recursive » ne prend pas de valeur"},
        {{"--convert", "d", "--shard"}, "l'option « --shard » demande une valeur"},
        {{"--convert", "--shard=0/4", "a.mid"}, "--shard demande K/N, la part K de N parts (K de 1 à N), pas « 0/4 »"},
        {{"--convert", "--shard=5/4", "a.mid"}, "--shard demande K/N, la part K de N parts (K de 1 à N), pas « 5/4 »"},
        {{"--convert", "--shard=1/0", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=4", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=/4", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=1/", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=+1/4", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=-1/4", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard= 1/4", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=1/4/8", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=1/1000001", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=1/99999999999999999999", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--shard=r/1/4", "a.mid"}, "--shard demande K/N"},
        {{"--convert", "--timeout=0", "a.mid"},
         "--timeout demande une durée en secondes, de 0,001 à 31622400, pas « 0 »"},
        // Too small to count: no limit at all, were it taken.
        {{"--convert", "--timeout=1e-10", "a.mid"},
         "--timeout demande une durée en secondes, de 0,001 à 31622400, pas « 1e-10 »"},
        {{"--convert", "--timeout=0,0009", "a.mid"}, "--timeout demande une durée en secondes"},
        {{"--convert", "--timeout=-3", "a.mid"}, "--timeout demande une durée en secondes"},
        {{"--convert", "--timeout=10s", "a.mid"}, "--timeout demande une durée en secondes"},
        {{"--convert", "--timeout=nan", "a.mid"}, "--timeout demande une durée en secondes"},
        {{"--convert", "--timeout=inf", "a.mid"}, "--timeout demande une durée en secondes"},
        {{"--convert", "--timeout=31622401", "a.mid"}, "--timeout demande une durée en secondes"},
        {{"--convert", "--timeout=", "a.mid"}, "--timeout demande une durée en secondes"},
        // Stems.
        {{"--convert", "--stems=canal", "a.mid"},
         "--stems demande channel (un fichier par canal MIDI) ou track (un fichier par piste), pas « canal »"},
        {{"--convert", "--stems=", "a.mid"}, "--stems demande channel"},
        {{"--convert", "--stems=Channel", "a.mid"}, "--stems demande channel"},
        {{"--convert", "a.mid", "--stems"}, "l'option « --stems » demande une valeur"},
        {{"--stems=track", "a.mid"}, "--stems va avec --convert"},
        // The window plays one SoundFont.
        {{"-s", "a.sf2", "--soundfont=b.sf2", "d.mid"},
         "la fenêtre prend une seule SoundFont ; plusieurs --soundfont vont avec --convert"},
        {{"--fast", "-sa.sf2", "-sa.sf2"}, "la fenêtre prend une seule SoundFont"},
    };
    for (const auto &c : cases) {
        const Parsed parsed = parseArguments(args(c.arguments));
        // The expected text must be decoded as UTF-8: guillemets and accented letters take two
        // bytes each, and fromLatin1 would make two characters of every one of them. A command
        // line that is wrongly accepted fails here too, since an empty error does not start with a
        // message; the streamed text is then empty.
        EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.message))) << parsed.error.toStdString();
        // U+0100 is the first character past Latin-1. The accents and guillemets of the messages
        // lie below it, so they do not trip this check.
        EXPECT_FALSE(parsed.error.contains(QChar(0x100))) << parsed.error.toStdString();
    }
}

// Covers the options that leave a record beside or about the results. They share one mode rule, so
// that any of them without --convert gets the same message listing all five.
TEST(CommandLineOptions, RecordsOfTheResults)
{
    const struct {
        std::initializer_list<const char *> arguments;
        // In rows that expect an error the flags and the report are placeholders, as the loop does
        // not compare them. In the other rows they are the full expected state, so --sidecar alone
        // must leave resume false.
        bool sidecar;
        bool resume;
        const char *report;
        const char *error; // the start of the message; empty when right
        // Placed after the error and given defaults, so rows that do not concern notes or beats
        // can end at the message. "--beats --not" sets both, --not being long enough to mean
        // --notes alone.
        bool notes = false;
        bool beats = false;
    } cases[] = {
        {{"--convert", "a.mid"}, false, false, "", ""},
        {{"--convert", "--notes", "a.mid"}, false, false, "", "", true},
        {{"--convert", "--beats", "--not", "a.mid"}, false, false, "", "", true, true},
        {{"--convert", "--notes=csv", "a.mid"}, false, false, "", "l'option « --notes » ne prend pas de valeur"},
        {{"--notes", "a.mid"},
         false,
         false,
         "",
         "--sidecar, --resume, --report, --notes et --beats vont avec --convert"},
        {{"--beats"}, false, false, "", "--sidecar, --resume, --report, --notes et --beats vont avec --convert"},
        {{"--convert", "--sidecar", "a.mid"}, true, false, "", ""},
        {{"--convert", "--resume", "a.mid"}, true, true, "", ""}, // --resume implies --sidecar
        {{"--convert", "--report=r.jsonl", "a.mid"}, false, false, "r.jsonl", ""},
        {{"--convert", "--report", "r.jsonl", "--res", "a.mid"}, true, true, "r.jsonl", ""},
        {{"--convert", "a.mid", "--report"}, false, false, "", "l'option « --report » demande une valeur"},
        {{"--convert", "--report=", "a.mid"}, false, false, "", "--report demande un nom de fichier"},
        {{"--convert", "--sidecar=yes", "a.mid"}, false, false, "", "l'option « --sidecar » ne prend pas de valeur"},
        {{"--re", "a.mid"}, false, false, "", "option « --re » ambiguë ; possibilités : --recursive --resume --report"},
        {{"--sidecar", "a.mid"},
         false,
         false,
         "",
         "--sidecar, --resume, --report, --notes et --beats vont avec --convert"},
        {{"--resume"}, false, false, "", "--sidecar, --resume, --report, --notes et --beats vont avec --convert"},
        {{"--report=r.jsonl"},
         false,
         false,
         "",
         "--sidecar, --resume, --report, --notes et --beats vont avec --convert"},
    };
    for (const auto &c : cases) {
        const Parsed parsed = parseArguments(args(c.arguments));
        // Joining with spaces loses the boundaries between arguments: an empty argument shows as
        // two spaces in a row, and a value holding a space looks like two arguments.
        SCOPED_TRACE(args(c.arguments).join(u' ').toStdString());
        // An empty string in the row means that the command line must be accepted; anything else
        // is the start of the expected refusal. The options of a refused command line are not
        // looked at.
        if (*c.error != '\0') {
            EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.error))) << parsed.error.toStdString();
        } else {
            EXPECT_EQ(parsed.error, QString());
            EXPECT_EQ(parsed.options.sidecar, c.sidecar);
            EXPECT_EQ(parsed.options.resume, c.resume);
            EXPECT_EQ(parsed.options.report, QString::fromUtf8(c.report));
            EXPECT_EQ(parsed.options.notes, c.notes);
            EXPECT_EQ(parsed.options.beats, c.beats);
        }
    }
}

// Checks that the two words map to their modes, that absence gives None, and that a repeated
// --stems replaces the earlier one rather than being refused. Words outside these two are tried
// among the mistakes above.
TEST(CommandLineOptions, StemsByChannelOrByTrack)
{
    const struct {
        std::initializer_list<const char *> arguments;
        media::StemMode stems;
    } cases[] = {
        {{"--convert", "a.mid"}, media::StemMode::None},
        {{"--convert", "--stems=channel", "a.mid"}, media::StemMode::Channel},
        {{"--convert", "--stems", "track", "a.mid"}, media::StemMode::Track},
        {{"--convert", "--stems=track", "a.mid", "--stems=channel"}, media::StemMode::Channel}, // the last one wins
    };
    for (const auto &c : cases) {
        const Parsed parsed = parseArguments(args(c.arguments));
        SCOPED_TRACE(args(c.arguments).join(u' ').toStdString());
        EXPECT_EQ(parsed.error, QString());
        EXPECT_EQ(parsed.options.stems, c.stems);
    }
}

// An option that goes with one mode is refused in the other only when it does
// something there: a value that does what the window does without it is
// taken. When several rules are broken, the first in their order is told, and
// every value is read before any rule is weighed.
TEST(CommandLineOptions, ModeRulesWeighWhatTheOptionsDo)
{
    // The accepted rows turn on the final value. "--output=x --output=" ends empty and is taken by
    // the window; "--shard=1/1 --shard=2/2" ends as a real share and is refused. The rows breaking
    // several rules fix their order: for the window, stems before several SoundFonts, those before
    // --format, and --format before --tail; for a conversion, a missing file or a stray -0 before
    // --fast, --fast before --shard with --recursive, and that before the --output-file rules.
    const struct {
        std::initializer_list<const char *> arguments;
        // Compared in full, unlike the other tables: rows here differ in which message comes out,
        // and one message has a long explanation whose every word is checked.
        const char *error; // the whole message; empty when right
    } cases[] = {
        {{"--output=", "a.mid"}, ""},
        {{"--output=x", "--output=", "a.mid"}, ""},
        {{"--shard=1/1", "a.mid"}, ""},
        {{"--shard=1/2", "--shard=1/1", "a.mid"}, ""},
        {{"-s", "", "-s", "a.sf2", "--fast"}, ""},
        {{"--output=x", "a.mid"}, "--format, --output et --jobs vont avec --convert"},
        {{"--shard=1/1", "--shard=2/2", "a.mid"},
         "--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert"},
        {{"-s", "a.sf2", "-s", "b.sf2", "--files-from=l"},
         "--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert"},
        {{"--stems=track", "-s", "a.sf2", "-s", "b.sf2"}, "--stems va avec --convert"},
        {{"-s", "a.sf2", "-s", "b.sf2", "--format=s822"},
         "la fenêtre prend une seule SoundFont ; plusieurs --soundfont vont avec --convert"},
        {{"--tail=1", "--format=s822", "--sidecar"},
         "--sidecar, --resume, --report, --notes et --beats vont avec --convert"},
        {{"--stems=track", "--format=m811"}, "--stems va avec --convert"},
        {{"--tail=1", "--format=s822"}, "--format, --output et --jobs vont avec --convert"},
        {{"--convert", "--fast"}, "aucun fichier MIDI à convertir"},
        {{"--convert", "--fast", "-0", "a.mid"}, "--null (-0) va avec --files-from"},
        {{"--convert", "--fast", "-r", "--shard=1/2", "d"},
         "--fast vaut pour la fenêtre ; --convert est déjà aussi rapide que possible"},
        {{"--convert", "--output-file=x.wav", "-o", "d", "-r", "--shard=1/2", "a.mid"},
         "--shard ne va pas avec --recursive : chaque processus parcourrait les dossiers de son côté, et des "
         "dossiers qui changent entre deux parcours donneraient des fichiers convertis deux fois ou jamais ; "
         "écrivez la liste une fois (find DOSSIER -name '*.mid' -print0 > liste), puis donnez à chaque part "
         "--files-from liste -0 --base DOSSIER"},
        {{"--convert", "--float", "--bits=24", "--rate=1", "a.mid"},
         "--rate demande une fréquence en Hz de 8000 à 192000, pas « 1 »"},
        {{"--float", "--bits=24"}, "--float (32 bits flottants) contredit --bits 24"},
        {{"--b", "a.mid"}, "option « --b » ambiguë ; possibilités : --bits --base --beats"},
        {{"--convert", "--t=1", "a.mid"},
         "option « --t » ambiguë ; possibilités : --timeout --tail --type --transpose --tempo"},
    };
    for (const auto &c : cases) {
        const Parsed parsed = parseArguments(args(c.arguments));
        SCOPED_TRACE(args(c.arguments).join(u' ').toStdString());
        // Equality also covers the accepted rows, whose expected text is empty. In "--float
        // --bits=24 --rate=1" the bad rate must be told, not the contradiction between the first
        // two, because values are read before rules are weighed.
        EXPECT_EQ(parsed.error.toStdString(), c.error);
    }
}

// The options' paragraphs in --help: each starts in the column, or two spaces
// after a form too wide for it, and its next lines stand under it.
TEST(CommandLineOptions, HelpParagraphsStandInTheirColumn)
{
    // Counted from 0, so 26 characters stand before the help text. The value has to match the
    // layout helpText() uses.
    constexpr qsizetype column = 26;
    const QStringList lines = helpText().split(u'\n');
    int paragraphs = 0;
    int nextLines = 0;
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        // Tells "  -x, --name" from a line with a long name alone. Two spaces, the dash and the
        // letter fill positions 0 to 3, so the comma, space and two dashes are the four characters
        // from position 4.
        const bool withLetter = line.startsWith(QStringLiteral("  -")) && line.mid(4, 4) == QStringLiteral(", --");
        if (withLetter || line.startsWith(QStringLiteral("      --"))) {
            ++paragraphs;
            // Finds the first space after the option's form. The search starts past the opening
            // dashes, at 6 or 8, because the space after the comma at position 5 would otherwise
            // end a form with a letter too early. It also means that a form cannot contain a space
            // itself, or the checks below would measure from the wrong place.
            const qsizetype formEnd = line.indexOf(u' ', withLetter ? 6 : 8);
            // indexOf gives -1 when no space follows, that is when a form stands alone on its line
            // without help text. The assertion ends the test there, since the positions computed
            // below would make no sense.
            ASSERT_GT(formEnd, 0);
            // A form ending at 14 must be followed by 12 spaces so that its text starts at 26, and
            // one ending at 25 by a single space. From 26 on there is no room left in the column,
            // and the text follows after exactly two spaces.
            if (formEnd < column) {
                EXPECT_EQ(line.indexOf(QRegularExpression(QStringLiteral("\\S")), formEnd), column);
            } else {
                EXPECT_EQ(line.mid(formEnd, 2), QStringLiteral("  "));
                EXPECT_NE(line.at(formEnd + 2), u' ');
            }
        } else if (line.startsWith(u' ') && !line.startsWith(QStringLiteral("   ou : "))) {
            ++nextLines;
            EXPECT_TRUE(line.startsWith(QString(column, u' '))) << "a paragraph's next line out of its column";
            EXPECT_NE(line.at(column), u' ');
        }
    }
    // Every paragraph of every option is given, and some run over several lines.
    std::size_t tabled = 0;
    // Goes the other way, from the table to the text, so an option added to the table but left out
    // of the help is noticed. A row may hold several help paragraphs, which is why the sizes are
    // summed instead of counting rows.
    for (const OptionRow &row : optionTable()) {
        // This is a substring search: --output is also found inside --output-file. The paragraph
        // count below backs it up, since a paragraph that is left out makes the totals differ.
        EXPECT_TRUE(helpText().contains(longName(row))) << row.name;
        tabled += row.help.size();
    }
    // The counter is converted because size() is unsigned, and comparing it with an int would mix
    // signed and unsigned values.
    EXPECT_EQ(std::size_t(paragraphs), tabled);
    // Stricter than one long paragraph: the continuation lines must outnumber the paragraphs, more
    // than one each on average. It keeps the column check above from passing on a help text that
    // hardly wraps, and shortening many paragraphs can make it fail.
    EXPECT_GT(nextLines, paragraphs);
}

// Pins the size of the list, both its ends, one name inside it and one that must stay out. Adding
// or removing a template changes the count here, and a different order changes the ends.
TEST(CommandLineOptions, FormatsAreEveryShippedTemplate)
{
    EXPECT_EQ(formatNames().size(), 20);
    EXPECT_EQ(formatNames().first(), QStringLiteral("m811"));
    EXPECT_EQ(formatNames().last(), QStringLiteral("s1648"));
    EXPECT_TRUE(formatNames().contains(QStringLiteral("m848")));
    EXPECT_FALSE(formatNames().contains(QStringLiteral("s1696")));
}

// The options of what a result is made of: each case gives the options, then
// what they parse into, or the start of the French message.
TEST(CommandLineOptions, ResultChoices)
{
    using media::Container;
    using Kind = media::Normalization::Kind;
    // The error comes second and has a default, so a row that expects success and checks a later
    // field must write "" first. The rows show that --float is stored as 32 bits and agrees with
    // --bits=32, that peak and loudness without a number take -1 and -16, and that an extension is
    // read from the file's own name whatever its case: d/x.MP3 gives MP3, while x.wav.d/y gives no
    // type.
    const struct {
        std::initializer_list<const char *> arguments;
        const char *error = "";
        // An empty optional means that the user chose nothing and the template decides later. It
        // must stay distinct from a value equal to the template's, so the parser may not fill in
        // defaults here.
        std::optional<int> rate = {};
        std::optional<int> bits = {};
        std::optional<int> channels = {};
        std::optional<Container> container = {};
        // The first member is true for auto, and the second holds the seconds. Auto and a tail of
        // 0 therefore share the number 0 and differ in the flag, {true, 0} against {false, 0}.
        TailChoice tail = {};
        media::Normalization normalization = {};
        const char *outputFile = "";
        const char *format = "s1644";
    } cases[] = {
        {{"--convert", "a.mid"}},
        {{"--convert", "-f", "s1648", "a.mid"}, "", {}, {}, {}, {}, {}, {}, "", "s1648"},
        {{"--convert", "--format=m848", "a.mid"}, "", {}, {}, {}, {}, {}, {}, "", "m848"},
        {{"--convert", "--rate=8000", "--bits", "24", "--channels=1", "--type=flac", "a.mid"},
         "",
         8000,
         24,
         1,
         Container::Flac},
        {{"--convert", "--rate=192000", "--float", "a.mid"}, "", 192000, 32},
        {{"--convert", "--float", "--bits=32", "a.mid"}, "", {}, 32},
        {{"--convert", "--type", "mp3", "a.mid"}, "", {}, {}, {}, Container::Mp3},
        {{"--convert", "--type=OGG", "a.mid"}, "", {}, {}, {}, Container::Ogg},
        {{"--convert", "--tail=auto", "a.mid"}, "", {}, {}, {}, {}, {true, 0}},
        {{"--convert", "--tail", "0", "a.mid"}, "", {}, {}, {}, {}, {false, 0}},
        {{"--convert", "--tail=2,5", "a.mid"}, "", {}, {}, {}, {}, {false, 2.5}},
        {{"--convert", "--tail=60", "a.mid"}, "", {}, {}, {}, {}, {false, 60}},
        {{"--convert", "--normalize=peak", "a.mid"}, "", {}, {}, {}, {}, {}, {Kind::Peak, -1}},
        {{"--convert", "--normalize=peak=0", "a.mid"}, "", {}, {}, {}, {}, {}, {Kind::Peak, 0}},
        {{"--convert", "--normalize=peak=-3,5", "a.mid"}, "", {}, {}, {}, {}, {}, {Kind::Peak, -3.5}},
        {{"--convert", "--normalize", "loudness", "a.mid"}, "", {}, {}, {}, {}, {}, {Kind::Loudness, -16}},
        {{"--convert", "--normalize=loudness=-23", "a.mid"}, "", {}, {}, {}, {}, {}, {Kind::Loudness, -23}},
        {{"--convert", "--norm", "peak", "a.mid"}, "", {}, {}, {}, {}, {}, {Kind::Peak, -1}},
        // The result named: its extension gives the type, which --type may repeat.
        {{"--convert", "--output-file=out.flac", "a.mid"}, "", {}, {}, {}, Container::Flac, {}, {}, "out.flac"},
        {{"--convert", "--output-file", "d/x.MP3", "a.mid"}, "", {}, {}, {}, Container::Mp3, {}, {}, "d/x.MP3"},
        {{"--convert", "--output-file=x.ogg", "--type=ogg", "a.mid"}, "", {}, {}, {}, Container::Ogg, {}, {}, "x.ogg"},
        {{"--convert", "--output-file=x.raw", "--type=flac", "a.mid"},
         "",
         {},
         {},
         {},
         Container::Flac,
         {},
         {},
         "x.raw"},
        {{"--convert", "--output-file=x", "a.mid"}, "", {}, {}, {}, {}, {}, {}, "x"},
        {{"--convert", "--output-file=x.wav.d/y", "a.mid"}, "", {}, {}, {}, {}, {}, {}, "x.wav.d/y"},
        // Mistakes.
        {{"--convert", "--rate=7999", "a.mid"}, "--rate demande une fréquence en Hz de 8000 à 192000, pas « 7999 »"},
        {{"--convert", "--rate=192001", "a.mid"}, "--rate demande une fréquence en Hz"},
        {{"--convert", "--rate=44.1", "a.mid"}, "--rate demande une fréquence en Hz"},
        {{"--convert", "--bits=12", "a.mid"}, "--bits demande 8, 16, 24 ou 32 (32 : nombres flottants), pas « 12 »"},
        {{"--convert", "--bits=", "a.mid"}, "--bits demande 8, 16, 24 ou 32"},
        {{"--convert", "--float", "--bits=24", "a.mid"}, "--float (32 bits flottants) contredit --bits 24"},
        {{"--convert", "--float=1", "a.mid"}, "l'option « --float » ne prend pas de valeur"},
        {{"--convert", "--channels=3", "a.mid"}, "--channels demande 1 (mono) ou 2 (stéréo), pas « 3 »"},
        {{"--convert", "--channels=0", "a.mid"}, "--channels demande 1 (mono) ou 2 (stéréo)"},
        {{"--convert", "--type=aiff", "a.mid"}, "--type demande wav, flac, ogg ou mp3, pas « aiff »"},
        {{"--convert", "--type=", "a.mid"}, "--type demande wav, flac, ogg ou mp3"},
        {{"--convert", "--tail=-1", "a.mid"}, "--tail demande une durée en secondes, de 0 à 60, ou auto, pas « -1 »"},
        {{"--convert", "--tail=60.5", "a.mid"}, "--tail demande une durée en secondes, de 0 à 60"},
        {{"--convert", "--tail=1e9", "a.mid"}, "--tail demande une durée"},
        {{"--convert", "--tail=nan", "a.mid"}, "--tail demande une durée"},
        {{"--convert", "--tail=inf", "a.mid"}, "--tail demande une durée"},
        {{"--convert", "--tail=AUTO", "a.mid"}, "--tail demande une durée"},
        {{"--convert", "--tail=deux", "a.mid"}, "--tail demande une durée"},
        {{"--convert", "--normalize=peak=0.5", "a.mid"},
         "--normalize demande peak[=DBFS] (de -60 à 0 ; -1 par défaut)"},
        {{"--convert", "--normalize=peak=-61", "a.mid"}, "--normalize demande"},
        {{"--convert", "--normalize=peak=", "a.mid"}, "--normalize demande"},
        {{"--convert", "--normalize=loudness=0", "a.mid"}, "--normalize demande"},
        {{"--convert", "--normalize=loudness=-71", "a.mid"}, "--normalize demande"},
        {{"--convert", "--normalize=loudness=nan", "a.mid"}, "--normalize demande"},
        {{"--convert", "--normalize=rms", "a.mid"}, "--normalize demande"},
        {{"--convert", "--normalize=peak=-1=2", "a.mid"}, "--normalize demande"},
        {{"--convert", "--output-file=a.wav", "--type=flac", "a.mid"},
         "--type flac contredit l'extension de « a.wav »"},
        {{"--convert", "--output-file=", "a.mid"}, "--output-file demande un nom de fichier"},
        {{"--convert", "--output-file=d/", "a.mid"}, "--output-file demande un nom de fichier"},
        {{"--convert", "--output-file=x.wav", "a.mid", "b.mid"}, "--output-file nomme le résultat d'un seul fichier"},
        {{"--convert", "--output-file=x.wav", "-r", "d"}, "--output-file nomme le résultat d'un seul fichier"},
        {{"--convert", "--output-file=x.wav", "--files-from=l"}, "--output-file nomme le résultat d'un seul fichier"},
        {{"--convert", "--output-file=x.wav", "-o", "d", "a.mid"}, "--output-file et --output s'excluent"},
        {{"--tail=auto", "a.mid"},
         "--output-file, --tail, --normalize, --rate, --bits, --float, --channels et --type vont avec --convert"},
        {{"--float"}, "--output-file, --tail, --normalize"},
        {{"--output-file=x.wav", "a.mid"}, "--output-file, --tail, --normalize"},
        {{"--format=s1648"}, "--format, --output et --jobs vont avec --convert"},
    };
    for (const auto &c : cases) {
        const Parsed parsed = parseArguments(args(c.arguments));
        SCOPED_TRACE(args(c.arguments).join(u' ').toStdString());
        if (*c.error != '\0') {
            EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.error))) << parsed.error.toStdString();
            // A refused command line promises nothing about its options, so the comparisons below
            // are skipped and the loop goes on with the next row.
            continue;
        }
        // This assertion leaves the whole test, not just the row: after a command line that is
        // wrongly refused, the rows that follow it are not run.
        ASSERT_EQ(parsed.error, QString());
        const ResultChoices &r = parsed.options.result;
        EXPECT_EQ(r.rate, c.rate);
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.channels, c.channels);
        EXPECT_EQ(r.container, c.container);
        EXPECT_EQ(r.tail, c.tail);
        // Kind and target are compared one by one. Without --normalize both must equal those of a
        // default Normalization, so a default target that changed for one kind would not slip into
        // unnormalised results.
        EXPECT_EQ(r.normalization.kind, c.normalization.kind);
        EXPECT_EQ(r.normalization.target, c.normalization.target);
        EXPECT_EQ(parsed.options.outputFile, QString::fromUtf8(c.outputFile));
        EXPECT_EQ(parsed.options.format, QString::fromLatin1(c.format));
    }
}

// The options laid over a template, and what cannot be written told before
// anything is rendered.
TEST(CommandLineOptions, ResultFormatsOverTheTemplate)
{
    using media::Container;
    using media::WavFormat;
    // The members are channels, bits and rate, as the rows show when --channels, --bits and --rate
    // replace them one at a time. The container is left at its default, which the options then
    // keep or replace.
    const WavFormat s1644{2, 16, 44100};
    const WavFormat m822{1, 8, 22050};
    // OGG and MP3 have no sample size, so the template's bits give way to 0: --type=ogg over {1,
    // 8, 22050} gives {1, 0, 22050}. Bits the user asked for are kept, so that they can be
    // refused: --type=ogg --bits=16 keeps 16 and is told that OGG has no sample size. FLAC does
    // keep the template's bits, so over the same 8-bit template it is refused without any --bits.
    const struct {
        std::initializer_list<const char *> options;
        WavFormat base;
        WavFormat expected;
        const char *problem; // the start of formatProblem()'s reason; empty when it can be written
    } cases[] = {
        {{}, s1644, s1644, ""},
        {{"--rate=48000", "--bits=24"}, s1644, {2, 24, 48000}, ""},
        {{"--float", "--channels=1"}, s1644, {1, 32, 44100}, ""},
        {{"--type=flac"}, s1644, {2, 16, 44100, Container::Flac}, ""},
        {{"--type=flac", "--bits=24", "--rate=96000"}, s1644, {2, 24, 96000, Container::Flac}, ""},
        {{"--type=ogg"}, m822, {1, 0, 22050, Container::Ogg}, ""},
        {{"--type=mp3", "--rate=48000"}, s1644, {2, 0, 48000, Container::Mp3}, ""},
        {{"--type=flac"}, m822, {1, 8, 22050, Container::Flac}, "FLAC s'écrit en 16 ou 24 bits"},
        {{"--type=flac", "--float"}, s1644, {2, 32, 44100, Container::Flac}, "FLAC s'écrit en 16 ou 24 bits"},
        {{"--type=mp3", "--float"}, s1644, {2, 32, 44100, Container::Mp3}, "MP3 n'a pas de taille d'échantillon"},
        {{"--type=ogg", "--bits=16"}, s1644, {2, 16, 44100, Container::Ogg}, "OGG n'a pas de taille d'échantillon"},
        {{"--type=mp3", "--rate=96000"}, s1644, {2, 0, 96000, Container::Mp3}, "MP3 ne s'écrit qu'à"},
        {{"--output-file=x.flac", "--bits=8"}, s1644, {2, 8, 44100, Container::Flac}, "FLAC s'écrit en 16 ou 24"},
    };
    for (const auto &c : cases) {
        // Built here instead of with args() because a row lists the options under test alone;
        // --convert and one file are added around them so that each command line is complete
        // enough to be accepted.
        QStringList arguments{QStringLiteral("midiwav"), QStringLiteral("--convert")};
        for (const char *o : c.options)
            arguments.append(QString::fromUtf8(o));
        arguments.append(QStringLiteral("a.mid"));
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Parsed parsed = parseArguments(arguments);
        // Even the combinations refused further down must parse. The parser does not know which
        // template will be used, so whether 8 bits suit FLAC can be judged only after the options
        // are laid over it.
        ASSERT_EQ(parsed.error, QString());
        const WavFormat format = resultFormat(c.base, parsed.options.result);
        // Compared before the problem is asked for, so a wrong merge shows as such and not as an
        // unexpected reason from formatProblem().
        EXPECT_EQ(format, c.expected);
        const QString problem = media::formatProblem(format);
        if (*c.problem == '\0')
            EXPECT_EQ(problem, QString());
        else
            EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.problem))) << problem.toStdString();
    }
}

// Checks the figures and the French wording together. Fields left out of a row take their
// defaults, and the named ones must follow the order in which Progress declares them, as C++
// requires.
TEST(ProgressLine, CountsSpeedAndTimeLeft)
{
    // The second row traces the rounding: 125.7 s done is cut to 125, the total 599.2 goes up to
    // 600, the speed 125.7 / 1.5 = 83.8 shows as 84, and the remaining 473.5 s at that speed take
    // 5.65 s, shown as 6. In the row with unread files, five read files hold 250 s, 50 each, so
    // the five unread add 250 to the 150 left: 400 s at 100x is 4 s. With nothing done and no time
    // elapsed, speed and time left are omitted.
    const struct {
        Progress progress;
        const char *line;
    } cases[] = {
        {{.filesTotal = 10, .audioTotal = 600}, "0/10 fichiers, 0 refusé(s), 0 en échec, 0/600 s d'audio"},
        {{.filesDone = 3, .filesTotal = 10, .audioDone = 125.7, .audioTotal = 599.2, .elapsed = 1.5, .refused = 1},
         "3/10 fichiers, 1 refusé(s), 0 en échec, 125/600 s d'audio, 84x temps réel, reste 6 s"},
        {{.filesDone = 10, .filesTotal = 10, .audioDone = 600, .audioTotal = 600, .elapsed = 7, .failed = 2},
         "10/10 fichiers, 0 refusé(s), 2 en échec, 600/600 s d'audio, 86x temps réel, reste 0 s"},
        // A batch of 100,000 files: hours of music, hours left.
        {{.filesDone = 4321,
          .filesTotal = 100000,
          .audioDone = 45000,
          .audioTotal = 2988000,
          .elapsed = 600,
          .refused = 12,
          .failed = 3},
         "4321/100000 fichiers, 12 refusé(s), 3 en échec, 12,5/830,0 h d'audio, 75x temps réel, reste 10 h 54 min"},
        // Files not yet read: their audio is unknown, and the time left counts
        // them as long as the files read on average.
        {{.filesDone = 2,
          .filesTotal = 10,
          .filesUnread = 5,
          .audioDone = 100,
          .audioTotal = 250,
          .elapsed = 1,
          .refused = 1},
         "2/10 fichiers dont 5 pas encore lus, 1 refusé(s), 0 en échec, 100/250 s d'audio, 100x temps réel, reste 4 s"},
        // Minutes left; and the first instant's speed promising ages is saturated.
        {{.filesDone = 1, .filesTotal = 9, .audioDone = 60, .audioTotal = 3599, .elapsed = 4},
         "1/9 fichiers, 0 refusé(s), 0 en échec, 60/3599 s d'audio, 15x temps réel, reste 3 min 56 s"},
        {{.filesDone = 0, .filesTotal = 9, .audioDone = 1e-9, .audioTotal = 7200, .elapsed = 100},
         "0/9 fichiers, 0 refusé(s), 0 en échec, 0,0/2,0 h d'audio, 0x temps réel, reste 100000 h 00 min"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(progressLine(c.progress).toStdString(), c.line);
    // Decimals are written with a comma, as in the rest of the French output.
    EXPECT_EQ(secondsText(2.6), QStringLiteral("2,6"));
    // Durations are rounded up before they are split into units, so 59.2 becomes 60 and carries
    // over to a minute instead of showing as 60 s.
    EXPECT_EQ(durationText(59.2), QStringLiteral("1 min 00 s"));
    EXPECT_EQ(durationText(3600), QStringLiteral("1 h 00 min"));
    // From an hour on the smallest unit is the minute, also rounded up: 3601 s is one second into
    // the 61st minute and shows as 1 h 01 min. The exact hour above must not gain a minute.
    EXPECT_EQ(durationText(3601), QStringLiteral("1 h 01 min"));
}

// Checks how a line too long for the terminal is shortened: whole parts are dropped from the end
// at their commas, and the text is cut inside a word when even the first part does not fit.
TEST(ProgressLine, FitsTheTerminalsWidth)
{
    // 69 characters long, with parts ending at 23, 42, 58 and 69. It holds one accented letter, so
    // its UTF-8 form has 70 bytes; a width of 69 must still show it whole, which proves that
    // characters are counted and not bytes.
    const QString line = QStringLiteral("midiwav : 3/10 fichiers, 125/600 s d'audio, 84x temps réel, reste 6 s");
    // The widths sit on both sides of each limit: 42 keeps the second part exactly, 41 falls back
    // to 23 characters, and 22 cuts the last letter of the first part. A width of 0 or below gives
    // an empty line rather than a negative length.
    const struct {
        int columns;
        const char *fitted;
    } cases[] = {
        {200, "midiwav : 3/10 fichiers, 125/600 s d'audio, 84x temps réel, reste 6 s"},
        {69, "midiwav : 3/10 fichiers, 125/600 s d'audio, 84x temps réel, reste 6 s"},
        {68, "midiwav : 3/10 fichiers, 125/600 s d'audio, 84x temps réel"},
        {42, "midiwav : 3/10 fichiers, 125/600 s d'audio"},
        {41, "midiwav : 3/10 fichiers"},
        {23, "midiwav : 3/10 fichiers"},
        {22, "midiwav : 3/10 fichier"},
        {0, ""},
        {-1, ""},
    };
    // The width is streamed into the message because the rows have no names; it identifies the
    // failing case.
    for (const auto &c : cases)
        EXPECT_EQ(fittedLine(line, c.columns).toStdString(), c.fitted) << c.columns;
}

} // namespace
