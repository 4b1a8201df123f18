#include "commandline/options.h"

#include "media/files/filename.h"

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
    OptStems = 768,
};

constexpr char shortOptions[] = ":0f:hj:o:rs:V";

constexpr int maximumJobs = 256;
// A year: beyond it a limit is no limit, and the seconds stay exact.
constexpr double maximumTimeout = 366.0 * 24 * 3600;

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
    {"stems", required_argument, nullptr, OptStems},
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
                for (const char *rate : {"11", "22", "32", "44"})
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
            // Seconds, with a decimal point or comma.
            bool ok = false;
            const double seconds = QString(value).replace(u',', u'.').toDouble(&ok);
            if (!ok || !(seconds > 0) || seconds > maximumTimeout) {
                parsed.error =
                    QStringLiteral("--timeout demande une durée en secondes, plus de 0 et au plus %1, pas « %2 »")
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
        case OptStems:
            if (const std::optional<media::StemMode> stems = media::stemModeNamed(value)) {
                options.stems = *stems;
                break;
            }
            parsed.error = QStringLiteral("--stems demande channel (un fichier par canal MIDI) ou track (un fichier "
                                          "par piste), pas « %1 »")
                               .arg(value);
            return parsed;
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

    const bool inputOptionsGiven = !options.filesFrom.isEmpty() || options.nullSeparated || options.recursive
        || options.shard.count != 1 || options.timeoutSeconds > 0;
    if (options.mode == Mode::Convert && options.files.isEmpty() && options.filesFrom.isEmpty())
        parsed.error = QStringLiteral("aucun fichier MIDI à convertir");
    else if (options.mode == Mode::Convert && options.nullSeparated && options.filesFrom.isEmpty())
        parsed.error = QStringLiteral("--null (-0) va avec --files-from");
    else if (options.mode == Mode::Window && inputOptionsGiven)
        parsed.error = QStringLiteral("--files-from, --null, --recursive, --shard et --timeout vont avec --convert");
    else if (options.mode == Mode::Window && (options.sidecar || !options.report.isEmpty()))
        parsed.error = QStringLiteral("--sidecar, --resume et --report vont avec --convert");
    else if (options.mode == Mode::Window && options.stems != media::StemMode::None)
        parsed.error = QStringLiteral("--stems va avec --convert");
    else if (options.mode == Mode::Window && options.soundFonts.size() > 1)
        parsed.error =
            QStringLiteral("la fenêtre prend une seule SoundFont ; plusieurs --soundfont vont avec --convert");
    else if (options.mode == Mode::Convert && options.fast)
        parsed.error = QStringLiteral("--fast vaut pour la fenêtre ; --convert est déjà aussi rapide que possible");
    else if (options.mode == Mode::Window
             && (jobsGiven || !options.output.isEmpty() || options.format != QStringLiteral("m822")))
        parsed.error = QStringLiteral("--format, --output et --jobs vont avec --convert");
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
        "                          11, 22, 32 ou 44 kHz, par exemple s1644 ; m822 par défaut\n"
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
        "      --shard=K/N         ne convertit que la part K de N : la K-ième entrée, puis\n"
        "                          une toutes les N ; N processus sur la même liste\n"
        "                          convertissent chaque entrée une fois et une seule\n"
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
        "                          (converted, skipped, refused, failed, interrupted), raison,\n"
        "                          durée, trames, crête, silence, secondes réelles et de CPU\n"
        "      --stems=MODE        écrit aussi, du même rendu, un fichier par canal MIDI\n"
        "                          (channel : NOM.ch01.wav...) ou par piste (track :\n"
        "                          NOM.tr01-Nom.wav...), dont la somme est le résultat ;\n"
        "                          les fichiers muets ne sont pas écrits\n"
        "\n"
        "  -h, --help              affiche cette aide et s'arrête\n"
        "  -V, --version           affiche la version et s'arrête\n"
        "\n"
        "Chaque résultat porte le nom de sa source avec l'extension wav et ne remplace un\n"
        "résultat existant qu'une fois complet. La sortie standard reçoit le chemin de chaque\n"
        "résultat écrit, un par ligne ; les messages et la progression vont sur l'erreur\n"
        "standard. Les fichiers illisibles, vides ou de plus de 60 minutes sont refusés et\n"
        "notés dans Anom.log. Un résultat silencieux (crête sous -90 dBFS) d'un fichier qui\n"
        "joue des notes est écrit, mais signalé : la SoundFont n'a sans doute pas ses\n"
        "instruments.\n"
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
