#include "commandline/options.h"

#include "commandline/optiontable.h"
#include "commandline/resultchoices.h"
#include "media/files/filename.h"

#include <getopt.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace commandline {

namespace {

// getopt_long knows an option by a number: its letter, else its place in the
// table past every byte a letter can be.
constexpr int firstLongOnlyId = 256;

int idOf(std::size_t index)
{
    const OptionRow &row = optionTable()[index];
    return row.letter != 0 ? row.letter : firstLongOnlyId + int(index);
}

// The place in the table of the option getopt_long knows by `id`, if any.
std::optional<std::size_t> indexOf(int id)
{
    for (std::size_t i = 0; i < optionTable().size(); ++i)
        if (idOf(i) == id)
            return i;
    return std::nullopt;
}

// The table as getopt_long reads it.
struct GetoptTables {
    std::string shortOptions;
    std::vector<option> longOptions;
};

const GetoptTables &getoptTables()
{
    static const GetoptTables tables = [] {
        // The messages are the program's own: ":" tells a missing value apart.
        GetoptTables made{":", {}};
        for (std::size_t i = 0; i < optionTable().size(); ++i) {
            const OptionRow &row = optionTable()[i];
            if (row.letter != 0)
                made.shortOptions += row.value ? std::string{row.letter, ':'} : std::string{row.letter};
            made.longOptions.push_back({row.name, row.value ? required_argument : no_argument, nullptr, idOf(i)});
        }
        made.longOptions.push_back({nullptr, 0, nullptr, 0});
        return made;
    }();
    return tables;
}

// The option as the user gave it: its long name when `argument` is a long
// form, even abbreviated, else its letter.
QString optionName(int id, const QString &argument)
{
    if (argument.startsWith(QStringLiteral("--")))
        if (const std::optional<std::size_t> index = indexOf(id))
            return longName(optionTable()[*index]);
    return QStringLiteral("-") + QChar(id);
}

// The long options `name` ("--f") may stand for, when it is none of them
// exactly.
QStringList candidates(const QString &name)
{
    QStringList found;
    for (const OptionRow &row : optionTable()) {
        const QString candidate = longName(row);
        if (candidate == name)
            return {};
        if (candidate.startsWith(name))
            found.append(candidate);
    }
    return found;
}

// Why getopt_long refused an option. `id` is its optopt: 0 for an unknown or
// ambiguous long option, a known option given a value it does not take, or
// else an unknown letter. A long option's error comes once `argument` (the
// last read) is it.
QString refusal(int id, const QString &argument)
{
    if (id != 0 && !indexOf(id))
        return QStringLiteral("option inconnue « -%1 »").arg(QChar(id));
    const QString name = argument.section(u'=', 0, 0);
    const QStringList possible = candidates(name);
    if (possible.size() > 1)
        return QStringLiteral("option « %1 » ambiguë ; possibilités : %2").arg(name, possible.join(u' '));
    if (id != 0)
        return QStringLiteral("l'option « %1 » ne prend pas de valeur").arg(optionName(id, argument));
    return QStringLiteral("option inconnue « %1 »").arg(name);
}

// --help and --version answer alone: what follows them is not read.
bool answersAlone(Mode mode)
{
    return mode == Mode::Help || mode == Mode::Version;
}

// Reads the options into `reading` and marks in `given` the table's options
// met; then, unless one answers alone, the files. Gives the French reason a
// command line is refused, or nothing.
QString readArguments(const QStringList &arguments, Reading &reading, std::vector<bool> &given)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(std::size_t(arguments.size()));
    for (const QString &argument : arguments)
        bytes.push_back(media::pathBytes(argument));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const int argc = int(argv.size()) - 1;

    const GetoptTables &tables = getoptTables();
    opterr = 0;
    optind = 0; // GNU: start afresh, for every parse
    // The argument getopt_long read last, once past it.
    const auto lastArgument = [&] { return media::pathFromBytes(argv[std::size_t(std::max(optind - 1, 0))]); };
    for (;;) {
        int longIndex = -1;
        optopt = 0; // left as it was by an unknown long option
        const int id =
            getopt_long(argc, argv.data(), tables.shortOptions.c_str(), tables.longOptions.data(), &longIndex);
        if (id == -1)
            break;
        if (id == ':')
            return QStringLiteral("l'option « %1 » demande une valeur").arg(optionName(optopt, lastArgument()));
        const std::optional<std::size_t> index = indexOf(id);
        if (!index)
            return refusal(optopt, lastArgument());
        const QString value = optarg ? media::pathFromBytes(optarg) : QString();
        if (QString error = optionTable()[*index].read(reading, value); !error.isEmpty())
            return error;
        given[*index] = true;
        if (answersAlone(reading.options.mode))
            return {};
    }
    for (std::size_t i = std::size_t(optind); i + 1 < argv.size(); ++i)
        reading.options.files.append(media::pathFromBytes(argv[i]));
    return {};
}

// "--a, --b et --c".
QString enumeration(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ") + names.last();
}

// The mode each rule refuses its options in, and what it says then, %1
// standing for every option of the rule; nullptr: that they go with
// --convert. In the order they are checked: the first rule broken is told.
const struct {
    ModeRule rule;
    Mode refusedIn;
    const char *message;
} modeRules[] = {
    {ModeRule::Inputs, Mode::Window, nullptr},
    {ModeRule::Records, Mode::Window, nullptr},
    {ModeRule::Stems, Mode::Window, nullptr},
    {ModeRule::Stacked, Mode::Window, "la fenêtre prend une seule SoundFont ; plusieurs %1 vont avec --convert"},
    {ModeRule::Pace, Mode::Convert, "%1 vaut pour la fenêtre ; --convert est déjà aussi rapide que possible"},
    {ModeRule::Batch, Mode::Window, nullptr},
    {ModeRule::Results, Mode::Window, nullptr},
    {ModeRule::Variety, Mode::Window, nullptr},
};

// The first rule an option in use breaks in the mode chosen, told in French;
// nothing when none.
QString brokenModeRule(const Options &options, const std::vector<bool> &given)
{
    for (const auto &rule : modeRules) {
        if (rule.refusedIn != options.mode)
            continue;
        QStringList names;
        bool broken = false;
        for (std::size_t i = 0; i < optionTable().size(); ++i) {
            const OptionRow &row = optionTable()[i];
            if (row.rule != rule.rule)
                continue;
            names.append(longName(row));
            broken = broken || (given[i] && (!row.inUse || row.inUse(options)));
        }
        if (!broken)
            continue;
        if (rule.message)
            return QString::fromUtf8(rule.message).arg(enumeration(names));
        return (names.size() == 1 ? QStringLiteral("%1 va avec --convert") : QStringLiteral("%1 vont avec --convert"))
            .arg(enumeration(names));
    }
    return {};
}

// What the options of a result settle together: --float is 32 bits, and a
// result named by the user takes the type its extension tells, as with
// fluidsynth -F, unless --type says otherwise. Gives the French reason they
// contradict each other, or nothing.
QString settleResult(Reading &reading)
{
    Options &options = reading.options;
    ResultChoices &result = options.result;
    if (reading.floatWanted && result.bits.value_or(32) != 32)
        return QStringLiteral("--float (32 bits flottants) contredit --bits %1").arg(*result.bits);
    if (reading.floatWanted)
        result.bits = 32;
    if (const std::optional<media::Container> named = containerOfFileName(media::fileNameOf(options.outputFile))) {
        if (result.container && *result.container != *named)
            return QStringLiteral("--type %1 contredit l'extension de « %2 »")
                .arg(media::extensionOf(*result.container), options.outputFile);
        result.container = named;
    }
    return {};
}

} // namespace

QString variationContradiction(const Options &options)
{
    if (options.stemLoudness && options.stems == media::StemMode::None)
        return QStringLiteral("--stem-loudness va avec --stems");
    if (options.seed && !options.draw)
        return QStringLiteral("--seed va avec --random");
    if (!options.draw)
        return {};
    // A draw nobody could make again is no draw for a dataset.
    if (!options.seed)
        return QStringLiteral("--random demande --seed=N, pour que chaque tirage se refasse à l'identique");
    const media::VariationDraw &draw = *options.draw;
    const media::Variation &fixed = options.variation;
    if (draw.transpose && fixed.transpose != 0)
        return QStringLiteral("--transpose et --random transpose=... s'excluent");
    if (draw.tempo && fixed.tempo != 1)
        return QStringLiteral("--tempo et --random tempo=... s'excluent");
    if (draw.reverb && fixed.reverb.kind != media::EffectLevel::Kind::Default)
        return QStringLiteral("--reverb et --random reverb=... s'excluent");
    if (draw.soundFont && options.soundFonts.size() < 2)
        return QStringLiteral("--random soundfont tire une SoundFont parmi celles données : donnez-en au moins "
                              "deux par --soundfont");
    return {};
}

void settleDraw(Options &options)
{
    if (options.draw) {
        options.draw->seed = options.seed.value_or(0);
        options.draw->soundFontCount = int(options.soundFonts.size());
    }
}

namespace {

// The first thing the options, read whole, cannot do together, told in
// French; nothing when they agree.
QString contradiction(const Options &options, const std::vector<bool> &given)
{
    if (options.mode == Mode::Convert && options.files.isEmpty() && options.filesFrom.isEmpty())
        return QStringLiteral("aucun fichier MIDI à convertir");
    if (options.mode == Mode::Convert && options.nullSeparated && options.filesFrom.isEmpty())
        return QStringLiteral("--null (-0) va avec --files-from");
    if (QString broken = brokenModeRule(options, given); !broken.isEmpty())
        return broken;
    if (options.recursive && options.shard.count > 1)
        // Processes walking folders each on their own may find them changed
        // between walks, and could agree neither on the shares nor on which
        // input keeps a result's name: one list, written once, settles both.
        return QStringLiteral("--shard ne va pas avec --recursive : chaque processus parcourrait les dossiers "
                              "de son côté, et des dossiers qui changent entre deux parcours donneraient des "
                              "fichiers convertis deux fois ou jamais ; écrivez la liste une fois (find "
                              "DOSSIER -name '*.mid' -print0 > liste), puis donnez à chaque part "
                              "--files-from liste -0 --base DOSSIER");
    if (!options.outputFile.isEmpty()
        && (options.files.size() != 1 || !options.filesFrom.isEmpty() || options.recursive || !options.base.isEmpty()))
        return QStringLiteral("--output-file nomme le résultat d'un seul fichier MIDI, donné sur la ligne de "
                              "commande, sans --files-from, --recursive ni --base");
    if (!options.outputFile.isEmpty() && !options.output.isEmpty())
        return QStringLiteral("--output-file et --output s'excluent : le résultat va où --output-file le "
                              "nomme, Anom.log à côté");
    return variationContradiction(options);
}

} // namespace

const QStringList &formatNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const char *channels : {"m", "s"})
            for (const char *bits : {"8", "16"})
                for (const char *rate : {"11", "22", "32", "44", "48"})
                    list.append(QString::fromLatin1(channels) + QString::fromLatin1(bits) + QString::fromLatin1(rate));
        return list;
    }();
    return names;
}

Parsed parseArguments(const QStringList &arguments)
{
    Reading reading;
    std::vector<bool> given(optionTable().size());
    QString error = readArguments(arguments, reading, given);
    if (error.isEmpty() && !answersAlone(reading.options.mode))
        error = settleResult(reading);
    if (error.isEmpty() && !answersAlone(reading.options.mode))
        error = contradiction(reading.options, given);
    if (error.isEmpty())
        settleDraw(reading.options);
    return {std::move(reading.options), std::move(error)};
}

} // namespace commandline
