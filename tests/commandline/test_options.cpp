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
    const char *soundFont = "";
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
         "my.sf2"},
        {"short forms joined",
         {"--convert", "-fm811", "-oout dir", "-j12", "-s/x/y.sf2", "a.mid"},
         Mode::Convert,
         false,
         "m811",
         "out dir",
         12,
         {"a.mid"},
         "/x/y.sf2"},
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
         "/x/y.sf2"},
        {"the window's SoundFont, short and fast",
         {"--fast", "-s/x/y.sf2"},
         Mode::Window,
         true,
         "m822",
         "",
         0,
         {},
         "/x/y.sf2"},
        {"-h", {"a.mid", "-h"}, Mode::Help, false, "m822", "", 0, {}},
        {"-V", {"-V", "--bogus"}, Mode::Version, false, "m822", "", 0, {}},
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
        EXPECT_EQ(parsed.options.soundFont, QString::fromUtf8(c.soundFont));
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
    };
    for (const auto &c : cases) {
        const Parsed parsed = parseArguments(args(c.arguments));
        EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(c.message))) << parsed.error.toStdString();
        EXPECT_FALSE(parsed.error.contains(QChar(0x100))) << parsed.error.toStdString();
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
    EXPECT_EQ(progressLine({0, 10, 0, 600, 0}), QStringLiteral("0/10 fichiers, 0/600 s d'audio"));
    EXPECT_EQ(progressLine({3, 10, 125.7, 599.2, 1.5}),
              QStringLiteral("3/10 fichiers, 125/600 s d'audio, 84x temps réel, reste 6 s"));
    EXPECT_EQ(progressLine({10, 10, 600, 600, 7}),
              QStringLiteral("10/10 fichiers, 600/600 s d'audio, 86x temps réel, reste 0 s"));
    EXPECT_EQ(secondsText(2.6), QStringLiteral("2,6"));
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
