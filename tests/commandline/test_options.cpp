#include "commandline/options.h"
#include "commandline/progress.h"

#include <gtest/gtest.h>

using namespace commandline;

namespace {

QStringList args(std::initializer_list<const char *> list)
{
    QStringList result{QStringLiteral("midiwav")};
    for (const char *a : list)
        result.append(QString::fromUtf8(a));
    return result;
}

struct Good {
    const char *name;
    std::initializer_list<const char *> arguments;
    Mode mode;
    bool fast;
    const char *format;
    const char *output;
    int jobs;
    QStringList files;
    QStringList soundFonts = {};
    QStringList filesFrom = {};
    bool nullSeparated = false;
    bool recursive = false;
    Shard shard = {1, 1};
    double timeout = 0;
};

TEST(CommandLineOptions, GnuFormsAreUnderstood)
{
    const Good cases[] = {
        {"window", {}, Mode::Window, false, "m822", "", 0, {}},
        {"window with files", {"a.mid", "b.kar"}, Mode::Window, false, "m822", "", 0, {"a.mid", "b.kar"}},
        {"fast window", {"--fast"}, Mode::Window, true, "m822", "", 0, {}},
        {"defaults", {"--convert", "a.mid"}, Mode::Convert, false, "m822", "", 0, {"a.mid"}},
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
         "m822",
         "",
         0,
         {"--format", "-x.mid"}},
        {"help wins", {"--convert", "--help"}, Mode::Help, false, "m822", "", 0, {}},
        {"version", {"--version"}, Mode::Version, false, "m822", "", 0, {}},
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
         "m822",
         "-j",
         0,
         {"a.mid"}},
        {"the window's SoundFont",
         {"--soundfont", "/x/y.sf2", "a.mid"},
         Mode::Window,
         false,
         "m822",
         "",
         0,
         {"a.mid"},
         {"/x/y.sf2"}},
        {"the window's SoundFont, short and fast",
         {"--fast", "-s/x/y.sf2"},
         Mode::Window,
         true,
         "m822",
         "",
         0,
         {},
         {"/x/y.sf2"}},
        {"SoundFonts stacked, in the order given",
         {"--convert", "-s", "a.sf2", "--soundfont=b.sf2", "-sc.sf2", "d.mid"},
         Mode::Convert,
         false,
         "m822",
         "",
         0,
         {"d.mid"},
         {"a.sf2", "b.sf2", "c.sf2"}},
        {"an empty SoundFont names none",
         {"--convert", "--soundfont=", "-s", "b.sf2", "d.mid"},
         Mode::Convert,
         false,
         "m822",
         "",
         0,
         {"d.mid"},
         {"b.sf2"}},
        {"the window's SoundFont, and an empty one",
         {"-s", "", "--soundfont=/x/y.sf2"},
         Mode::Window,
         false,
         "m822",
         "",
         0,
         {},
         {"/x/y.sf2"}},
        {"-h", {"a.mid", "-h"}, Mode::Help, false, "m822", "", 0, {}},
        {"-V", {"-V", "--bogus"}, Mode::Version, false, "m822", "", 0, {}},
        {"a list and no file",
         {"--convert", "--files-from", "list.txt"},
         Mode::Convert,
         false,
         "m822",
         "",
         0,
         {},
         {},
         {"list.txt"}},
        {"lists in order, standard input, NUL-separated",
         {"--convert", "a.mid", "--files-from=-", "-0", "--files-from=more", "b.mid"},
         Mode::Convert,
         false,
         "m822",
         "",
         0,
         {"a.mid", "b.mid"},
         {},
         {"-", "more"},
         true},
        {"long forms, abbreviated",
         {"--convert", "--null", "--files=l", "--rec", "--sh=3/4", "--time=2.5", "d"},
         Mode::Convert,
         false,
         "m822",
         "",
         0,
         {"d"},
         {},
         {"l"},
         true,
         true,
         {3, 4},
         2.5},
        {"short forms joined",
         {"--convert", "-0r", "--files-from", "l", "--shard", "1/1", "--timeout", "0,5", "d"},
         Mode::Convert,
         false,
         "m822",
         "",
         0,
         {"d"},
         {},
         {"l"},
         true,
         true,
         {1, 1},
         0.5},
        {"the last share of many",
         {"--convert", "--shard=1000000/1000000", "--timeout=31622400", "a.mid"},
         Mode::Convert,
         false,
         "m822",
         "",
         0,
         {"a.mid"},
         {},
         {},
         false,
         false,
         {1000000, 1000000},
         31622400},
    };
    for (const Good &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = parseArguments(args(c.arguments));
        EXPECT_EQ(parsed.error, QString());
        EXPECT_EQ(parsed.options.mode, c.mode);
        EXPECT_EQ(parsed.options.fast, c.fast);
        EXPECT_EQ(parsed.options.format, QString::fromLatin1(c.format));
        EXPECT_EQ(parsed.options.output, QString::fromLatin1(c.output));
        EXPECT_EQ(parsed.options.jobs, c.jobs);
        EXPECT_EQ(parsed.options.files, c.files);
        EXPECT_EQ(parsed.options.soundFonts, c.soundFonts);
        EXPECT_EQ(parsed.options.filesFrom, c.filesFrom);
        EXPECT_EQ(parsed.options.nullSeparated, c.nullSeparated);
        EXPECT_EQ(parsed.options.recursive, c.recursive);
        EXPECT_EQ(parsed.options.shard.index, c.shard.index);
        EXPECT_EQ(parsed.options.shard.count, c.shard.count);
        EXPECT_EQ(parsed.options.timeoutSeconds, c.timeout);
    }
}

TEST(CommandLineOptions, MistakesAreToldInFrench)
{
    const struct {
        std::initializer_list<const char *> arguments;
        const char *message;
    } cases[] = {
        {{"--bogus"}, "option inconnue « --bogus »"},
        {{"--bogus=3", "--convert", "a.mid"}, "option inconnue « --bogus »"},
        {{"-x"}, "option inconnue « -x »"},
        {{"--convert", "a.mid", "--format"}, "l'option « --format » demande une valeur"},
        {{"--convert", "--format=s848", "a.mid"}, "format inconnu « s848 »"},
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
        {{"--recursive", "dossier"}, "--files-from, --null, --recursive, --shard et --timeout vont avec --convert"},
        {{"--files-from=l"}, "--files-from, --null, --recursive, --shard et --timeout vont avec --convert"},
        {{"--timeout=5"}, "--files-from, --null, --recursive, --shard et --timeout vont avec --convert"},
        {{"--shard=1/2"}, "--files-from, --null, --recursive, --shard et --timeout vont avec --convert"},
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
         "--timeout demande une durée en secondes, plus de 0 et au plus 31622400, pas « 0 »"},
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
        EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.message))) << parsed.error.toStdString();
        EXPECT_FALSE(parsed.error.contains(QChar(0x100))) << parsed.error.toStdString();
    }
}

TEST(CommandLineOptions, RecordsOfTheResults)
{
    const struct {
        std::initializer_list<const char *> arguments;
        bool sidecar;
        bool resume;
        const char *report;
        const char *error; // the start of the message; empty when right
    } cases[] = {
        {{"--convert", "a.mid"}, false, false, "", ""},
        {{"--convert", "--sidecar", "a.mid"}, true, false, "", ""},
        {{"--convert", "--resume", "a.mid"}, true, true, "", ""}, // --resume implies --sidecar
        {{"--convert", "--report=r.jsonl", "a.mid"}, false, false, "r.jsonl", ""},
        {{"--convert", "--report", "r.jsonl", "--res", "a.mid"}, true, true, "r.jsonl", ""},
        {{"--convert", "a.mid", "--report"}, false, false, "", "l'option « --report » demande une valeur"},
        {{"--convert", "--report=", "a.mid"}, false, false, "", "--report demande un nom de fichier"},
        {{"--convert", "--sidecar=yes", "a.mid"}, false, false, "", "l'option « --sidecar » ne prend pas de valeur"},
        {{"--re", "a.mid"}, false, false, "", "option « --re » ambiguë ; possibilités : --recursive --resume --report"},
        {{"--sidecar", "a.mid"}, false, false, "", "--sidecar, --resume et --report vont avec --convert"},
        {{"--resume"}, false, false, "", "--sidecar, --resume et --report vont avec --convert"},
        {{"--report=r.jsonl"}, false, false, "", "--sidecar, --resume et --report vont avec --convert"},
    };
    for (const auto &c : cases) {
        const Parsed parsed = parseArguments(args(c.arguments));
        SCOPED_TRACE(args(c.arguments).join(u' ').toStdString());
        if (*c.error != '\0') {
            EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.error))) << parsed.error.toStdString();
        } else {
            EXPECT_EQ(parsed.error, QString());
            EXPECT_EQ(parsed.options.sidecar, c.sidecar);
            EXPECT_EQ(parsed.options.resume, c.resume);
            EXPECT_EQ(parsed.options.report, QString::fromUtf8(c.report));
        }
    }
}

TEST(CommandLineOptions, StemsByChannelOrByTrack)
{
    const struct {
        std::initializer_list<const char *> arguments;
        media::StemMode stems;
    } cases[] = {
        {{"--convert", "a.mid"}, media::StemMode::None},
        {{"--convert", "--stems=channel", "a.mid"}, media::StemMode::Channel},
        {{"--convert", "--stems", "track", "a.mid"}, media::StemMode::Track},
        {{"--convert", "--st=track", "a.mid", "--stems=channel"}, media::StemMode::Channel}, // the last one wins
    };
    for (const auto &c : cases) {
        const Parsed parsed = parseArguments(args(c.arguments));
        SCOPED_TRACE(args(c.arguments).join(u' ').toStdString());
        EXPECT_EQ(parsed.error, QString());
        EXPECT_EQ(parsed.options.stems, c.stems);
    }
}

TEST(CommandLineOptions, FormatsAreTheWindowsTemplateNames)
{
    EXPECT_EQ(formatNames().size(), 16);
    EXPECT_EQ(formatNames().first(), QStringLiteral("m811"));
    EXPECT_EQ(formatNames().last(), QStringLiteral("s1644"));
    EXPECT_FALSE(formatNames().contains(QStringLiteral("m848")));
}

TEST(ProgressLine, CountsSpeedAndTimeLeft)
{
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
        // Minutes left; and the first instant's speed promising ages is saturated.
        {{.filesDone = 1, .filesTotal = 9, .audioDone = 60, .audioTotal = 3599, .elapsed = 4},
         "1/9 fichiers, 0 refusé(s), 0 en échec, 60/3599 s d'audio, 15x temps réel, reste 3 min 56 s"},
        {{.filesDone = 0, .filesTotal = 9, .audioDone = 1e-9, .audioTotal = 7200, .elapsed = 100},
         "0/9 fichiers, 0 refusé(s), 0 en échec, 0,0/2,0 h d'audio, 0x temps réel, reste 100000 h 00 min"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(progressLine(c.progress).toStdString(), c.line);
    EXPECT_EQ(secondsText(2.6), QStringLiteral("2,6"));
    EXPECT_EQ(durationText(59.2), QStringLiteral("1 min 00 s"));
    EXPECT_EQ(durationText(3600), QStringLiteral("1 h 00 min"));
    EXPECT_EQ(durationText(3601), QStringLiteral("1 h 01 min"));
}

TEST(ProgressLine, FitsTheTerminalsWidth)
{
    const QString line = QStringLiteral("midiwav : 3/10 fichiers, 125/600 s d'audio, 84x temps réel, reste 6 s");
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
    for (const auto &c : cases)
        EXPECT_EQ(fittedLine(line, c.columns).toStdString(), c.fitted) << c.columns;
}

} // namespace
