#include "commandline/options.h"

#include "commandline/resultchoices.h"
#include "media/files/filename.h"

#include <QLocale>

#include <getopt.h>

#include <algorithm>
#include <vector>

namespace commandline {

namespace {

// Options with a short form are known by its letter.
enum OptionId : int {
    OptFormat = 'f',
    OptHelp = 'h',
    OptJobs = 'j',
    OptOutput = 'o',
    OptSoundFont = 's',
    OptVersion = 'V',
    OptNull = '0',
    OptRecursive = 'r',
    OptConvert = 256,
    OptFast,
    OptFilesFrom,
    OptShard,
    OptTimeout,
    OptSidecar = 512,
    OptResume,
    OptReport,
    OptOutputFile = 768,
    OptTail,
    OptNormalize,
    OptRate,
    OptBits,
    OptFloat,
    OptChannels,
    OptType,
    OptStems,
    OptBase = 1024,
};

constexpr char shortOptions[] = ":0f:hj:o:rs:V";

constexpr int maximumJobs = 256;
// A year: beyond it a limit is no limit, and the seconds stay exact.
constexpr double maximumTimeout = 366.0 * 24 * 3600;
// A millisecond: a limit is counted in nanoseconds, where a limit rounded to
// none would be no limit at all.
constexpr double minimumTimeout = 0.001;

const option longOptions[] = {
    {"convert", no_argument, nullptr, OptConvert},
    {"fast", no_argument, nullptr, OptFast},
    {"format", required_argument, nullptr, OptFormat},
    {"output", required_argument, nullptr, OptOutput},
    {"soundfont", required_argument, nullptr, OptSoundFont},
    {"jobs", required_argument, nullptr, OptJobs},
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"files-from", required_argument, nullptr, OptFilesFrom},
    {"null", no_argument, nullptr, OptNull},
    {"recursive", no_argument, nullptr, OptRecursive},
    {"shard", required_argument, nullptr, OptShard},
    {"timeout", required_argument, nullptr, OptTimeout},
    {"sidecar", no_argument, nullptr, OptSidecar},
    {"resume", no_argument, nullptr, OptResume},
    {"report", required_argument, nullptr, OptReport},
    {"output-file", required_argument, nullptr, OptOutputFile},
    {"tail", required_argument, nullptr, OptTail},
    {"normalize", required_argument, nullptr, OptNormalize},
    {"rate", required_argument, nullptr, OptRate},
    {"bits", required_argument, nullptr, OptBits},
    {"float", no_argument, nullptr, OptFloat},
    {"channels", required_argument, nullptr, OptChannels},
    {"type", required_argument, nullptr, OptType},
    {"stems", required_argument, nullptr, OptStems},
    {"base", required_argument, nullptr, OptBase},
    {nullptr, 0, nullptr, 0},
};

QString longName(const option &o)
{
    return QStringLiteral("--") + QString::fromLatin1(o.name);
}

// The option as the user gave it: its long name when `argument` is a long
// form, even abbreviated, else its letter.
QString optionName(int id, const QString &argument)
{
    if (argument.startsWith(QStringLiteral("--"))) {
        for (const option &o : longOptions)
            if (o.name && o.val == id)
                return longName(o);
    }
    return QStringLiteral("-") + QChar(id);
}

// The long options `given` ("--f", "--f=x") may stand for, when it is none of
// them exactly.
QStringList candidates(const QString &given)
{
    const QString name = given.section(u'=', 0, 0);
    QStringList found;
    for (const option &o : longOptions) {
        if (!o.name)
            continue;
        if (longName(o) == name)
            return {};
        if (longName(o).startsWith(name))
            found.append(longName(o));
    }
    return found;
}

bool known(int id)
{
    for (const option &o : longOptions)
        if (o.name && o.val == id)
            return true;
    return false;
}

// Why getopt_long refused an option. `id` is its optopt: 0 for an unknown or
// ambiguous long option, a known option given a value it does not take, or
// else an unknown letter. A long option's error comes once `argument` (the
// last read) is it.
QString refusal(int id, const QString &argument)
{
    if (id != 0 && !known(id))
        return QStringLiteral("option inconnue « -%1 »").arg(QChar(id));
    const QString name = argument.section(u'=', 0, 0);
    const QStringList possible = candidates(name);
    if (possible.size() > 1)
        return QStringLiteral("option « %1 » ambiguë ; possibilités : %2").arg(name, possible.join(u' '));
    if (id != 0)
        return QStringLiteral("l'option « %1 » ne prend pas de valeur").arg(optionName(id, argument));
    return QStringLiteral("option inconnue « %1 »").arg(name);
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
    Parsed parsed;
    Options &options = parsed.options;

    std::vector<QByteArray> bytes;
    bytes.reserve(std::size_t(arguments.size()));
    for (const QString &argument : arguments)
        bytes.push_back(media::pathBytes(argument));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    // The messages are the program's own, in French; ":" tells a missing value apart.
    opterr = 0;
    optind = 0; // GNU: start afresh, for every parse
    bool jobsGiven = false;
    bool formatGiven = false;
    bool resultGiven = false; // an option of the results beyond --format
    bool floatGiven = false;
    ResultChoices &result = options.result;
    // A whole number from `lowest` to `highest`, or nothing.
    const auto whole = [](const QString &text, int lowest, int highest) -> std::optional<int> {
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok || n < lowest || n > highest)
            return std::nullopt;
        return n;
    };
    // The argument getopt_long read last, once past it.
    const auto lastArgument = [&] { return media::pathFromBytes(argv[std::size_t(std::max(optind - 1, 0))]); };
    for (;;) {
        int index = -1;
        optopt = 0; // left as it was by an unknown long option
        const int id = getopt_long(int(argv.size()) - 1, argv.data(), shortOptions, longOptions, &index);
        if (id == -1)
            break;
        const QString value = optarg ? media::pathFromBytes(optarg) : QString();
        switch (id) {
        case OptConvert:
            options.mode = Mode::Convert;
            break;
        case OptFast:
            options.fast = true;
            break;
        case OptFormat:
            if (!formatNames().contains(value)) {
                parsed.error = QStringLiteral("format inconnu « %1 » (formats : %2)")
                                   .arg(value, formatNames().join(QStringLiteral(", ")));
                return parsed;
            }
            options.format = value;
            formatGiven = true;
            break;
        case OptOutput:
            options.output = value;
            break;
        case OptSoundFont:
            // An empty one names nothing, as an empty MIDIWAV_SOUNDFONT.
            if (!value.isEmpty())
                options.soundFonts.append(value);
            break;
        case OptJobs: {
            bool ok = false;
            const int jobs = value.toInt(&ok);
            if (!ok || jobs < 1 || jobs > maximumJobs) {
                parsed.error =
                    QStringLiteral("--jobs demande un nombre entier de 1 à %1, pas « %2 »").arg(maximumJobs).arg(value);
                return parsed;
            }
            options.jobs = jobs;
            jobsGiven = true;
            break;
        }
        case OptFilesFrom:
            options.filesFrom.append(value);
            break;
        case OptNull:
            options.nullSeparated = true;
            break;
        case OptRecursive:
            options.recursive = true;
            break;
        case OptShard:
            if (const std::optional<Shard> shard = parseShard(value)) {
                options.shard = *shard;
                break;
            }
            parsed.error =
                QStringLiteral("--shard demande K/N, la part K de N parts (K de 1 à N), pas « %1 »").arg(value);
            return parsed;
        case OptTimeout: {
            const double seconds = decimal(value).value_or(0);
            if (!(seconds >= minimumTimeout) || seconds > maximumTimeout) {
                parsed.error = QStringLiteral("--timeout demande une durée en secondes, de %1 à %2, pas « %3 »")
                                   .arg(QLocale(QLocale::French).toString(minimumTimeout))
                                   .arg(qint64(maximumTimeout))
                                   .arg(value);
                return parsed;
            }
            options.timeoutSeconds = seconds;
            break;
        }
        case OptSidecar:
            options.sidecar = true;
            break;
        case OptResume:
            options.resume = options.sidecar = true;
            break;
        case OptReport:
            if (value.isEmpty()) {
                parsed.error = QStringLiteral("--report demande un nom de fichier");
                return parsed;
            }
            options.report = value;
            break;
        case OptOutputFile:
            if (media::fileNameOf(value).isEmpty()) {
                parsed.error = QStringLiteral("--output-file demande un nom de fichier");
                return parsed;
            }
            options.outputFile = value;
            resultGiven = true;
            break;
        case OptTail:
            if (const std::optional<TailChoice> tail = parseTail(value)) {
                result.tail = *tail;
                resultGiven = true;
                break;
            }
            parsed.error = QStringLiteral("--tail demande une durée en secondes, de 0 à %1, ou auto, pas « %2 »")
                               .arg(longestTailSeconds)
                               .arg(value);
            return parsed;
        case OptNormalize:
            if (const std::optional<media::Normalization> normalization = parseNormalization(value)) {
                result.normalization = *normalization;
                resultGiven = true;
                break;
            }
            parsed.error = QStringLiteral("--normalize demande peak[=DBFS] (de %1 à 0 ; %2 par défaut) ou "
                                          "loudness[=LUFS] (de %3 à %4 ; %5 par défaut), pas « %6 »")
                               .arg(quietestPeakTarget)
                               .arg(media::defaultPeakTarget)
                               .arg(quietestLoudnessTarget)
                               .arg(loudestLoudnessTarget)
                               .arg(media::defaultLoudnessTarget)
                               .arg(value);
            return parsed;
        case OptRate:
            if (!(result.rate = whole(value, media::lowestRate, media::highestRate))) {
                parsed.error = QStringLiteral("--rate demande une fréquence en Hz de %1 à %2, pas « %3 »")
                                   .arg(media::lowestRate)
                                   .arg(media::highestRate)
                                   .arg(value);
                return parsed;
            }
            resultGiven = true;
            break;
        case OptBits: {
            const std::optional<int> bits = whole(value, 8, 32);
            if (!bits || (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32)) {
                parsed.error =
                    QStringLiteral("--bits demande 8, 16, 24 ou 32 (32 : nombres flottants), pas « %1 »").arg(value);
                return parsed;
            }
            result.bits = bits;
            resultGiven = true;
            break;
        }
        case OptFloat:
            floatGiven = resultGiven = true;
            break;
        case OptChannels:
            if (!(result.channels = whole(value, 1, 2))) {
                parsed.error = QStringLiteral("--channels demande 1 (mono) ou 2 (stéréo), pas « %1 »").arg(value);
                return parsed;
            }
            resultGiven = true;
            break;
        case OptType:
            if (!(result.container = containerNamed(value))) {
                parsed.error = QStringLiteral("--type demande wav, flac, ogg ou mp3, pas « %1 »").arg(value);
                return parsed;
            }
            resultGiven = true;
            break;
        case OptStems:
            if (const std::optional<media::StemMode> stems = media::stemModeNamed(value)) {
                options.stems = *stems;
                break;
            }
            parsed.error = QStringLiteral("--stems demande channel (un fichier par canal MIDI) ou track (un fichier "
                                          "par piste), pas « %1 »")
                               .arg(value);
            return parsed;
        case OptBase:
            if (value.isEmpty()) {
                parsed.error = QStringLiteral("--base demande un dossier");
                return parsed;
            }
            options.base = value;
            break;
        case OptHelp:
            options.mode = Mode::Help;
            return parsed;
        case OptVersion:
            options.mode = Mode::Version;
            return parsed;
        case ':':
            parsed.error = QStringLiteral("l'option « %1 » demande une valeur").arg(optionName(optopt, lastArgument()));
            return parsed;
        default:
            parsed.error = refusal(optopt, lastArgument());
            return parsed;
        }
    }
    for (std::size_t i = std::size_t(optind); i + 1 < argv.size(); ++i)
        options.files.append(media::pathFromBytes(argv[i]));

    if (floatGiven && result.bits.value_or(32) != 32) {
        parsed.error = QStringLiteral("--float (32 bits flottants) contredit --bits %1").arg(*result.bits);
        return parsed;
    }
    if (floatGiven)
        result.bits = 32;
    // A result named by the user: its extension tells the type, as with
    // fluidsynth -F, unless --type says otherwise.
    if (const std::optional<media::Container> named = containerOfFileName(media::fileNameOf(options.outputFile))) {
        if (result.container && *result.container != *named) {
            parsed.error = QStringLiteral("--type %1 contredit l'extension de « %2 »")
                               .arg(media::extensionOf(*result.container), options.outputFile);
            return parsed;
        }
        result.container = named;
    }

    const bool inputOptionsGiven = !options.filesFrom.isEmpty() || options.nullSeparated || options.recursive
        || options.shard.count != 1 || options.timeoutSeconds > 0 || !options.base.isEmpty();
    if (options.mode == Mode::Convert && options.files.isEmpty() && options.filesFrom.isEmpty())
        parsed.error = QStringLiteral("aucun fichier MIDI à convertir");
    else if (options.mode == Mode::Convert && options.nullSeparated && options.filesFrom.isEmpty())
        parsed.error = QStringLiteral("--null (-0) va avec --files-from");
    else if (options.mode == Mode::Window && inputOptionsGiven)
        parsed.error =
            QStringLiteral("--files-from, --null, --recursive, --shard, --timeout et --base vont avec --convert");
    else if (options.mode == Mode::Window && (options.sidecar || !options.report.isEmpty()))
        parsed.error = QStringLiteral("--sidecar, --resume et --report vont avec --convert");
    else if (options.mode == Mode::Window && options.stems != media::StemMode::None)
        parsed.error = QStringLiteral("--stems va avec --convert");
    else if (options.mode == Mode::Window && options.soundFonts.size() > 1)
        parsed.error =
            QStringLiteral("la fenêtre prend une seule SoundFont ; plusieurs --soundfont vont avec --convert");
    else if (options.mode == Mode::Convert && options.fast)
        parsed.error = QStringLiteral("--fast vaut pour la fenêtre ; --convert est déjà aussi rapide que possible");
    else if (options.mode == Mode::Window && (jobsGiven || !options.output.isEmpty() || formatGiven))
        parsed.error = QStringLiteral("--format, --output et --jobs vont avec --convert");
    else if (options.mode == Mode::Window && resultGiven)
        parsed.error = QStringLiteral(
            "--output-file, --tail, --normalize, --rate, --bits, --float, --channels et --type vont avec --convert");
    else if (options.recursive && options.shard.count > 1)
        // Processes walking folders each on their own may find them changed
        // between walks, and could agree neither on the shares nor on which
        // input keeps a result's name: one list, written once, settles both.
        parsed.error = QStringLiteral("--shard ne va pas avec --recursive : chaque processus parcourrait les dossiers "
                                      "de son côté, et des dossiers qui changent entre deux parcours donneraient des "
                                      "fichiers convertis deux fois ou jamais ; écrivez la liste une fois (find "
                                      "DOSSIER -name '*.mid' -print0 > liste), puis donnez à chaque part "
                                      "--files-from liste -0 --base DOSSIER");
    else if (!options.outputFile.isEmpty()
             && (options.files.size() != 1 || !options.filesFrom.isEmpty() || options.recursive
                 || !options.base.isEmpty()))
        parsed.error = QStringLiteral("--output-file nomme le résultat d'un seul fichier MIDI, donné sur la ligne de "
                                      "commande, sans --files-from, --recursive ni --base");
    else if (!options.outputFile.isEmpty() && !options.output.isEmpty())
        parsed.error = QStringLiteral("--output-file et --output s'excluent : le résultat va où --output-file le "
                                      "nomme, Anom.log à côté");
    return parsed;
}

QString helpText()
{
    return QStringLiteral(
        "Usage : midiwav [--fast] [FICHIER...]\n"
        "   ou : midiwav --convert [-f NOM] [-o DOSSIER] [-s FICHIER] [-j N] [-r] FICHIER...\n"
        "   ou : midiwav --convert [OPTION...] --files-from=LISTE [FICHIER...]\n"
        "Convertit des fichiers MIDI en fichiers WAV.\n"
        "\n"
        "Sans --convert, ouvre la fenêtre de conversion.\n"
        "      --fast              dans la fenêtre, convertit aussi vite que le synthétiseur\n"
        "                          le permet (même résultat qu'en temps réel)\n"
        "  -s, --soundfont=FICHIER SoundFont de la fenêtre (une seule) ; par défaut\n"
        "                          MIDIWAV_SOUNDFONT, sinon la dernière déposée sur la fenêtre,\n"
        "                          sinon comme pour --convert\n"
        "\n"
        "Conversion sans fenêtre ni écran :\n"
        "      --convert           convertit les FICHIERs et s'arrête\n"
        "  -f, --format=NOM        format des résultats : m (mono) ou s (stéréo), 8 ou 16 bits,\n"
        "                          11, 22, 32, 44 ou 48 kHz, par exemple m822 ; s1644 par défaut\n"
        "  -o, --output=DOSSIER    dossier des résultats et de Anom.log, créé au besoin ;\n"
        "                          le dossier courant par défaut\n"
        "  -s, --soundfont=FICHIER SoundFont à utiliser ; donnée plusieurs fois, les SoundFonts\n"
        "                          s'empilent : un preset (banque, programme) vient de la\n"
        "                          première qui le définit ; par défaut MIDIWAV_SOUNDFONT, sinon\n"
        "                          /usr/share/sounds/sf2/default-GM.sf2 ou un autre .sf2 de ce dossier\n"
        "  -j, --jobs=N            N conversions à la fois ; une par cœur par défaut\n"
        "      --files-from=LISTE  convertit aussi les chemins de LISTE, un par ligne, après\n"
        "                          les FICHIERs ; - pour l'entrée standard\n"
        "  -0, --null              dans LISTE, chaque chemin finit par un octet nul, comme\n"
        "                          l'écrit find -print0\n"
        "  -r, --recursive         cherche dans les dossiers donnés et leurs sous-dossiers\n"
        "                          les fichiers *.mid, *.rmi, *.mff, *.midi, *.kar ; les\n"
        "                          résultats gardent l'arborescence sous le dossier de sortie\n"
        "      --base=DOSSIER      chaque résultat garde le chemin de sa source relatif à\n"
        "                          DOSSIER sous le dossier de sortie ; une source hors de\n"
        "                          DOSSIER est refusée\n"
        "      --shard=K/N         ne convertit que la part K de N : la K-ième entrée, puis\n"
        "                          une toutes les N ; N processus sur la même liste\n"
        "                          convertissent chaque entrée une fois et une seule (pas\n"
        "                          avec --recursive : écrivez la liste avec find)\n"
        "      --timeout=SECONDES  arrête un fichier dont le rendu dure plus, sans rien en\n"
        "                          laisser ; il est noté dans Anom.log et compté en échec\n"
        "      --sidecar           écrit à côté de chaque résultat RÉSULTAT.json : versions,\n"
        "                          SoundFonts et source (chemins et SHA-256), format, trames,\n"
        "                          durée, crête en dBFS, silence\n"
        "      --resume            implique --sidecar ; ne refait pas un résultat présent dont\n"
        "                          le .json dit qu'il vient de la même source, avec la même\n"
        "                          SoundFont (ou liste de SoundFonts), les mêmes versions et\n"
        "                          le même format\n"
        "      --report=FICHIER    ajoute à FICHIER une ligne JSON par fichier traité : état\n"
        "                          (converted, skipped, refused, failed, interrupted,\n"
        "                          not_started), raison, durée, trames, crête, silence,\n"
        "                          secondes réelles et de CPU\n"
        "      --output-file=FICHIER  nomme le résultat de l'unique fichier MIDI ; son\n"
        "                          extension (wav, flac, ogg, mp3) en donne le type\n"
        "      --tail=SECONDES     durée gardée après la fin du fichier, de 0 à 60 ; 0,5 par\n"
        "                          défaut ; auto : jusqu'à 100 ms sous -90 dBFS, au plus 10 s\n"
        "      --normalize=peak[=DBFS]  un gain par résultat, crête à DBFS (-1 par défaut)\n"
        "      --normalize=loudness[=LUFS]  sonie intégrée EBU R128 à LUFS (-16 par\n"
        "                          défaut), gain abaissé si la crête dépasserait -1 dBFS\n"
        "      --rate=HZ           fréquence des résultats, de 8000 à 192000\n"
        "      --bits=N            8, 16 ou 24 bits entiers, ou 32 bits flottants\n"
        "      --float             32 bits flottants (comme --bits=32)\n"
        "      --channels=N        1 (mono) ou 2 (stéréo)\n"
        "      --type=TYPE         wav, flac (16 ou 24 bits), ogg (Vorbis) ou mp3 ;\n"
        "                          l'extension des résultats suit le type\n"
        "                          (--rate, --bits, --float, --channels et --type\n"
        "                          remplacent ce que donne --format)\n"
        "      --stems=MODE        écrit aussi un fichier par canal MIDI (channel :\n"
        "                          NOM.ch01.wav...) ou par piste (track :\n"
        "                          NOM.tr01-Nom.wav...), dont la somme est le résultat ;\n"
        "                          par canal, le résultat est le rendu habituel (aux\n"
        "                          arrondis près) ; par piste, les pistes d'un même\n"
        "                          canal sonnent à part et le résultat n'est plus le\n"
        "                          rendu habituel ;\n"
        "                          les fichiers muets ne sont pas écrits\n"
        "\n"
        "  -h, --help              affiche cette aide et s'arrête\n"
        "  -V, --version           affiche la version et s'arrête\n"
        "\n"
        "Chaque résultat porte le nom de sa source avec l'extension de son type (wav par\n"
        "défaut) et ne remplace un résultat existant qu'une fois complet. La sortie standard\n"
        "reçoit le chemin de chaque résultat écrit, un par ligne ; les messages et la\n"
        "progression vont sur l'erreur standard. Les fichiers illisibles, vides ou de plus\n"
        "de 60 minutes sont refusés et notés dans Anom.log. Un résultat silencieux (crête\n"
        "sous -90 dBFS) d'un fichier qui joue des notes est écrit, mais signalé : la\n"
        "SoundFont n'a sans doute pas ses instruments. Sans --normalize, un résultat dont\n"
        "des échantillons sont écrêtés est signalé avec leur nombre.\n"
        "\n"
        "Code de sortie : 0 si tout est converti, 1 si des fichiers sont refusés ou n'ont pas\n"
        "pu être écrits, ou si une LISTE est illisible, 2 si la ligne de commande est\n"
        "fausse. Interrompu par SIGINT (Ctrl-C) ou SIGTERM, midiwav garde les résultats\n"
        "complets, n'en laisse aucun partiel, puis meurt de ce signal (statut 130 ou 143\n"
        "dans le shell).\n");
}

QString versionText()
{
    return QStringLiteral("midiwav " MIDIWAV_VERSION "\n");
}

} // namespace commandline
