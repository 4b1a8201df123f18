/*
 * Turns each command-line option into a change to the options being gathered, or into a French
 * sentence refusing its value. One constant table ties an option's name and letter to its reader,
 * its mode rule and its help text, so an option is declared in a single row. The readers share one
 * signature: they take a Reading and the text given, write into the Reading's options, and return
 * an empty string when the value is accepted. They judge one value at a time; whether options
 * agree with one another is not decided here. optionTable() gives access to the rows and
 * longName() spells an option as it is typed.
 */
#include "commandline/optiontable.h"

#include "commandline/resultchoices.h"
#include "commandline/variationchoices.h"
#include "media/files/filename.h"

#include <QLocale>

namespace commandline {

namespace {

// The bounds are 1 to 256, so a typed 0 is refused although Options::jobs uses 0 for one per core:
// that default is reached by leaving --jobs out.
constexpr int maximumJobs = 256;
// A year: beyond it a limit is no limit, and the seconds stay exact.
constexpr double maximumTimeout = 366.0 * 24 * 3600;
// A millisecond: a limit is counted in nanoseconds, where a limit rounded to
// none would be no limit at all.
constexpr double minimumTimeout = 0.001;

// A whole number from `lowest` to `highest`, or nothing.
std::optional<int> whole(const QString &text, int lowest, int highest)
{
    // toInt() returns 0 for text that is no number or overflows an int, so only this flag tells a
    // failure from a real 0. Both bounds are accepted: with 1 and 256, "256" passes while "257"
    // and "2.5" give nothing.
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < lowest || n > highest)
        return std::nullopt;
    return n;
}

// A value that names a file or a folder: empty, it names none and is refused.
QString keepNamed(QString &kept, const QString &value, const QString &refusal)
{
    // On a refusal `kept` is left as it was. The caller passes its own sentence, which is returned
    // unchanged, so the result can be handed straight back as the reader's.
    if (value.isEmpty())
        return refusal;
    kept = value;
    return {};
}

// The mode is a template argument so that each instance is a plain function with the readers'
// signature, which a table row can name. The text parameter is unnamed because these options take
// no value. Each call overwrites the mode set by an earlier one.
template<Mode mode>
QString chooseMode(Reading &reading, const QString &)
{
    reading.options.mode = mode;
    return {};
}

// One instance per switch, chosen by a pointer to a bool member of Options. It can only set the
// flag, so repeating the option changes nothing and no order of switches can clear it.
template<bool Options::*flag>
QString turnOn(Reading &reading, const QString &)
{
    reading.options.*flag = true;
    return {};
}

QString readFormat(Reading &reading, const QString &value)
{
    // The comparison is exact and case-sensitive: "s1644" is found, "S1644" is not. Both texts go
    // to a single arg() call, which fills the two places in one pass, so a "%2" typed by the user
    // is shown as it is and not replaced by the list.
    if (!formatNames().contains(value))
        return QStringLiteral("format inconnu « %1 » (formats : %2)")
            .arg(value, formatNames().join(QStringLiteral(", ")));
    reading.options.format = value;
    return {};
}

// An empty value is accepted, unlike those of --report and --base, because an empty output means
// the current folder. The table's row for this option tests for that case.
QString readOutput(Reading &reading, const QString &value)
{
    reading.options.output = value;
    return {};
}

// Each use adds to the list instead of replacing it, and the order is kept because it has a
// meaning: with --convert, a preset comes from the first SoundFont that defines it.
QString readSoundFont(Reading &reading, const QString &value)
{
    // An empty one names nothing, as an empty MIDIWAV_SOUNDFONT.
    if (!value.isEmpty())
        reading.options.soundFonts.append(value);
    return {};
}

QString readJobs(Reading &reading, const QString &value)
{
    const std::optional<int> jobs = whole(value, 1, maximumJobs);
    // The user's text is inserted last, here and in the other chained arg() calls. Each arg()
    // fills the lowest-numbered place left, so text inserted earlier that held something like "%1"
    // would take the next argument.
    if (!jobs)
        return QStringLiteral("--jobs demande un nombre entier de 1 à %1, pas « %2 »").arg(maximumJobs).arg(value);
    reading.options.jobs = *jobs;
    return {};
}

// Lists add up in the order given. The name is stored unopened, "-" for standard input included,
// so a list that cannot be read is not noticed here.
QString readFilesFrom(Reading &reading, const QString &value)
{
    reading.options.filesFrom.append(value);
    return {};
}

QString readShard(Reading &reading, const QString &value)
{
    // Nothing is stored unless the whole K/N is valid. As the help tells it, 2/5 takes the 2nd
    // input, then the 7th, the 12th and so on, so N processes given 1/N to N/N over the same list
    // cover each input once.
    const std::optional<Shard> shard = parseShard(value);
    if (!shard)
        return QStringLiteral("--shard demande K/N, la part K de N parts (K de 1 à N), pas « %1 »").arg(value);
    reading.options.shard = *shard;
    return {};
}

QString readTimeout(Reading &reading, const QString &value)
{
    // Text that is no number becomes 0, which the minimum then refuses, so one test serves both
    // cases. A typed 0 is refused too, since a stored 0 means no limit. The negated comparison
    // also refuses a NaN, which compares false with everything.
    const double seconds = decimal(value).value_or(0);
    if (!(seconds >= minimumTimeout) || seconds > maximumTimeout)
        return QStringLiteral("--timeout demande une durée en secondes, de %1 à %2, pas « %3 »")
            .arg(QLocale(QLocale::French).toString(minimumTimeout))
            .arg(qint64(maximumTimeout))
            .arg(value);
    // Only a value from 0.001 to 31622400 (366 days of 86400 seconds) gets here. In the refusal
    // the lower bound goes through the French locale to show a decimal comma, and the upper one is
    // cast to an integer to print as a whole number.
    reading.options.timeoutSeconds = seconds;
    return {};
}

QString readResume(Reading &reading, const QString &)
{
    // Both flags are set because resuming compares a result with its sidecar: without the sidecar,
    // a later run would have nothing to match against. Giving --sidecar as well, before or after,
    // changes nothing.
    reading.options.resume = reading.options.sidecar = true;
    return {};
}

QString readReport(Reading &reading, const QString &value)
{
    return keepNamed(reading.options.report, value, QStringLiteral("--report demande un nom de fichier"));
}

QString readOutputFile(Reading &reading, const QString &value)
{
    // The test is on the file name found in the path, while the value is stored whole, with its
    // folders.
    if (media::fileNameOf(value).isEmpty())
        return QStringLiteral("--output-file demande un nom de fichier");
    reading.options.outputFile = value;
    return {};
}

QString readTail(Reading &reading, const QString &value)
{
    // Both forms, a number of seconds and "auto", come back as one TailChoice that replaces the
    // previous one entirely, so the last --tail read leaves no trace of an earlier form.
    const std::optional<TailChoice> tail = parseTail(value);
    if (!tail)
        return QStringLiteral("--tail demande une durée en secondes, de 0 à %1, ou auto, pas « %2 »")
            .arg(longestTailSeconds)
            .arg(value);
    reading.options.result.tail = *tail;
    return {};
}

QString readNormalize(Reading &reading, const QString &value)
{
    // The arguments of the refusal must stay in the order of the numbers %1 to %6, the two peak
    // figures, then the three loudness ones, then the user's text. Adding a bound means
    // renumbering the sentence.
    const std::optional<media::Normalization> normalization = parseNormalization(value);
    if (!normalization)
        return QStringLiteral("--normalize demande peak[=DBFS] (de %1 à 0 ; %2 par défaut) ou "
                              "loudness[=LUFS] (de %3 à %4 ; %5 par défaut), pas « %6 »")
            .arg(quietestPeakTarget)
            .arg(media::defaultPeakTarget)
            .arg(quietestLoudnessTarget)
            .arg(loudestLoudnessTarget)
            .arg(media::defaultLoudnessTarget)
            .arg(value);
    reading.options.result.normalization = *normalization;
    return {};
}

QString readRate(Reading &reading, const QString &value)
{
    std::optional<int> &rate = reading.options.result.rate;
    // The assignment comes first and the test asks whether the optional holds a value. A refused
    // value therefore leaves the rate empty, even if an earlier --rate had set it; the refusal
    // returned is what reports it.
    if (!(rate = whole(value, media::lowestRate, media::highestRate)))
        return QStringLiteral("--rate demande une fréquence en Hz de %1 à %2, pas « %3 »")
            .arg(media::lowestRate)
            .arg(media::highestRate)
            .arg(value);
    return {};
}

QString readBits(Reading &reading, const QString &value)
{
    // The range alone is not enough: "12" passes whole() and is stopped by the list of widths,
    // while "64" is stopped by whole(). The order matters too, since *bits may be read only once
    // `bits` is known to hold a value.
    const std::optional<int> bits = whole(value, 8, 32);
    if (!bits || (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32))
        return QStringLiteral("--bits demande 8, 16, 24 ou 32 (32 : nombres flottants), pas « %1 »").arg(value);
    reading.options.result.bits = bits;
    return {};
}

QString readFloat(Reading &reading, const QString &)
{
    // The wish is noted in the Reading and not written into the bits, so --float and --bits can
    // come in either order without one erasing the other.
    reading.floatWanted = true;
    return {};
}

QString readChannels(Reading &reading, const QString &value)
{
    // An absent count is not the same as 2: left empty, the field lets the template of --format
    // decide.
    if (!(reading.options.result.channels = whole(value, 1, 2)))
        return QStringLiteral("--channels demande 1 (mono) ou 2 (stéréo), pas « %1 »").arg(value);
    return {};
}

QString readType(Reading &reading, const QString &value)
{
    // An unknown name gives an empty optional, which is both stored and refused, as for --rate.
    if (!(reading.options.result.container = containerNamed(value)))
        return QStringLiteral("--type demande wav, flac, ogg ou mp3, pas « %1 »").arg(value);
    return {};
}

QString readStems(Reading &reading, const QString &value)
{
    // "No stems" is the default of Options::stems and is not among the values the refusal offers:
    // leaving the option out is how to ask for none.
    const std::optional<media::StemMode> stems = media::stemModeNamed(value);
    if (!stems)
        return QStringLiteral("--stems demande channel (un fichier par canal MIDI) ou track (un fichier par piste), "
                              "pas « %1 »")
            .arg(value);
    reading.options.stems = *stems;
    return {};
}

QString readBase(Reading &reading, const QString &value)
{
    // Only emptiness is checked. Whether the folder exists, or holds the sources, is not looked at
    // while the option is read.
    return keepNamed(reading.options.base, value, QStringLiteral("--base demande un dossier"));
}

QString readTranspose(Reading &reading, const QString &value)
{
    // The range is symmetrical, so a single constant gives both ends of the refusal. A valid 0 is
    // accepted, because the test is on the optional and not on the number inside it.
    const std::optional<int> semitones = parseTranspose(value);
    if (!semitones)
        return QStringLiteral("--transpose demande un nombre entier de demi-tons de %1 à %2, pas « %3 »")
            .arg(-widestTranspose)
            .arg(widestTranspose)
            .arg(value);
    reading.options.variation.transpose = *semitones;
    return {};
}

QString readTempo(Reading &reading, const QString &value)
{
    const std::optional<double> factor = parseTempo(value);
    // The bounds are fractional, so they are written through the French locale, as 0,25 and not
    // 0.25, to match the help text.
    if (!factor)
        return QStringLiteral("--tempo demande un facteur de %1 à %2, pas « %3 »")
            .arg(QLocale(QLocale::French).toString(slowestTempo), QLocale(QLocale::French).toString(fastestTempo),
                 value);
    reading.options.variation.tempo = *factor;
    return {};
}

// The pointer to member selects the field to write and, in the refusal, the option's name. That
// choice has two branches, so an instance for a third effect would be reported as --chorus until
// it gets its own name there.
template<media::EffectLevel media::Variation::*effect>
QString readEffect(Reading &reading, const QString &value)
{
    const std::optional<media::EffectLevel> level = parseEffect(value);
    if (!level)
        return QStringLiteral("%1 demande un niveau de 0 à 1, ou off, pas « %2 »")
            .arg(effect == &media::Variation::reverb ? QStringLiteral("--reverb") : QStringLiteral("--chorus"), value);
    reading.options.variation.*effect = *level;
    return {};
}

QString readRandom(Reading &reading, const QString &value)
{
    QString why;
    // parseRandom() puts its reason in `why`, which is read only when no draw came back. The seed
    // and the number of SoundFonts are not needed yet: settleDraw() supplies them once everything
    // is read, so --seed and --soundfont may follow --random.
    if (!(reading.options.draw = parseRandom(value, why)))
        return QStringLiteral("--random : %1").arg(why);
    return {};
}

QString readSeed(Reading &reading, const QString &value)
{
    // The test is on the optional, so seed 0 is kept as a real seed and stays distinct from no
    // seed at all. The highest value, 2^64 - 1, fills the unsigned 64-bit field and is far beyond
    // what whole() can read.
    if (!(reading.options.seed = parseSeed(value)))
        return QStringLiteral("--seed demande un nombre entier de 0 à 18446744073709551615, pas « %1 »").arg(value);
    return {};
}

QString readStemLoudness(Reading &reading, const QString &value)
{
    // The bounds are those of --normalize's loudness form, so moving them changes both options.
    // That --stems is missing is not refused here, as it may still come later;
    // variationContradiction() tells it.
    const std::optional<double> target = decimal(value);
    if (!target || *target < quietestLoudnessTarget || *target > loudestLoudnessTarget)
        return QStringLiteral("--stem-loudness demande une sonie en LUFS de %1 à %2, pas « %3 »")
            .arg(quietestLoudnessTarget)
            .arg(loudestLoudnessTarget)
            .arg(value);
    reading.options.stemLoudness = target;
    return {};
}

// A 0 letter means no short form and a null value name means the option takes no value. An option
// can have several help entries, under different topics or, as loudness[=LUFS] for --normalize,
// with a spelling of their own. The closing lambda on three rows looks at the values stored:
// --shard 1/1 leaves a count of 1 and gives false. Bounds quoted in the help, such as 60 seconds
// or -24 to 24, are typed out, so changing a constant means changing the text here too.
const OptionRow table[] = {
    {"convert",
     0,
     nullptr,
     chooseMode<Mode::Convert>,
     ModeRule::None,
     {{Topic::Run, "convertit les FICHIERs et s'arrête"}}},
    {"fast",
     0,
     nullptr,
     turnOn<&Options::fast>,
     ModeRule::Pace,
     {{Topic::Window,
       "dans la fenêtre, convertit aussi vite que le synthétiseur\n"
       "le permet (même résultat qu'en temps réel)"}}},
    {"format",
     'f',
     "NOM",
     readFormat,
     ModeRule::Batch,
     {{Topic::Run,
       "format des résultats : m (mono) ou s (stéréo), 8 ou 16 bits,\n"
       "11, 22, 32, 44 ou 48 kHz, par exemple m822 ; s1644 par défaut"}}},
    {"output",
     'o',
     "DOSSIER",
     readOutput,
     ModeRule::Batch,
     {{Topic::Run,
       "dossier des résultats et de Anom.log, créé au besoin ;\n"
       "le dossier courant par défaut"}},
     // An empty folder is the current one.
     [](const Options &o) { return !o.output.isEmpty(); }},
    {"soundfont",
     's',
     "FICHIER",
     readSoundFont,
     ModeRule::Stacked,
     {{Topic::Window,
       "SoundFont de la fenêtre (une seule) ; par défaut\n"
       "MIDIWAV_SOUNDFONT, sinon la dernière déposée sur la fenêtre,\n"
       "sinon comme pour --convert"},
      {Topic::Run,
       "SoundFont à utiliser ; donnée plusieurs fois, les SoundFonts\n"
       "s'empilent : un preset (banque, programme) vient de la\n"
       "première qui le définit ; SF2 ou SF3 (DLS refusé) ; par défaut\n"
       "MIDIWAV_SOUNDFONT, sinon\n"
       "/usr/share/sounds/sf2/default-GM.sf2 ou un autre .sf2 de ce dossier,\n"
       "sinon /usr/share/sounds/sf3/default-GM.sf3 ou un autre .sf3"}},
     [](const Options &o) { return o.soundFonts.size() > 1; }},
    {"jobs", 'j', "N", readJobs, ModeRule::Batch, {{Topic::Run, "N conversions à la fois ; une par cœur par défaut"}}},
    {"help", 'h', nullptr, chooseMode<Mode::Help>, ModeRule::None, {{Topic::Asking, "affiche cette aide et s'arrête"}}},
    {"version",
     'V',
     nullptr,
     chooseMode<Mode::Version>,
     ModeRule::None,
     {{Topic::Asking, "affiche la version et s'arrête"}}},
    {"files-from",
     0,
     "LISTE",
     readFilesFrom,
     ModeRule::Inputs,
     {{Topic::Inputs,
       "convertit aussi les chemins de LISTE, un par ligne, après\n"
       "les FICHIERs ; - pour l'entrée standard"}}},
    {"null",
     '0',
     nullptr,
     turnOn<&Options::nullSeparated>,
     ModeRule::Inputs,
     {{Topic::Inputs,
       "dans LISTE, chaque chemin finit par un octet nul, comme\n"
       "l'écrit find -print0"}}},
    {"recursive",
     'r',
     nullptr,
     turnOn<&Options::recursive>,
     ModeRule::Inputs,
     {{Topic::Inputs,
       "cherche dans les dossiers donnés et leurs sous-dossiers\n"
       "les fichiers *.mid, *.rmi, *.mff, *.midi, *.kar ; les\n"
       "résultats gardent l'arborescence sous le dossier de sortie"}}},
    {"shard",
     0,
     "K/N",
     readShard,
     ModeRule::Inputs,
     {{Topic::Sharing,
       "ne convertit que la part K de N : la K-ième entrée, puis\n"
       "une toutes les N ; N processus sur la même liste\n"
       "convertissent chaque entrée une fois et une seule (pas\n"
       "avec --recursive : écrivez la liste avec find)"}},
     // One share of one is the whole.
     [](const Options &o) { return o.shard.count != 1; }},
    {"timeout",
     0,
     "SECONDES",
     readTimeout,
     ModeRule::Inputs,
     {{Topic::Sharing,
       "arrête un fichier dont le rendu dure plus, sans rien en\n"
       "laisser ; il est noté dans Anom.log et compté en échec"}}},
    {"sidecar",
     0,
     nullptr,
     turnOn<&Options::sidecar>,
     ModeRule::Records,
     {{Topic::Records,
       "écrit à côté de chaque résultat RÉSULTAT.json : versions,\n"
       "SoundFonts et source (chemins et SHA-256), format, trames,\n"
       "durée, crête en dBFS, silence"}}},
    {"resume",
     0,
     nullptr,
     readResume,
     ModeRule::Records,
     {{Topic::Records,
       "implique --sidecar ; ne refait pas un résultat présent dont\n"
       "le .json dit qu'il vient de la même source, avec la même\n"
       "SoundFont (ou liste de SoundFonts), les mêmes versions et\n"
       "le même format"}}},
    {"report",
     0,
     "FICHIER",
     readReport,
     ModeRule::Records,
     {{Topic::Records,
       "ajoute à FICHIER une ligne JSON par fichier traité : état\n"
       "(converted, skipped, refused, failed, interrupted,\n"
       "not_started), raison, durée, trames, crête, silence,\n"
       "secondes réelles et de CPU"}}},
    {"output-file",
     0,
     "FICHIER",
     readOutputFile,
     ModeRule::Results,
     {{Topic::Results,
       "nomme le résultat de l'unique fichier MIDI ; son\n"
       "extension (wav, flac, ogg, mp3) en donne le type"}}},
    {"tail",
     0,
     "SECONDES",
     readTail,
     ModeRule::Results,
     {{Topic::Results,
       "durée gardée après la fin du fichier, de 0 à 60 ; 0,5 par\n"
       "défaut ; auto : jusqu'à 100 ms sous -90 dBFS, au plus 10 s"}}},
    {"normalize",
     0,
     "peak[=DBFS]",
     readNormalize,
     ModeRule::Results,
     {{Topic::Results, "un gain par résultat, crête à DBFS (-1 par défaut)"},
      {Topic::Results,
       "sonie intégrée EBU R128 à LUFS (-16 par\n"
       "défaut), gain abaissé si la crête dépasserait -1 dBFS",
       "loudness[=LUFS]"}}},
    {"rate", 0, "HZ", readRate, ModeRule::Results, {{Topic::Results, "fréquence des résultats, de 8000 à 192000"}}},
    {"bits", 0, "N", readBits, ModeRule::Results, {{Topic::Results, "8, 16 ou 24 bits entiers, ou 32 bits flottants"}}},
    {"float", 0, nullptr, readFloat, ModeRule::Results, {{Topic::Results, "32 bits flottants (comme --bits=32)"}}},
    {"channels", 0, "N", readChannels, ModeRule::Results, {{Topic::Results, "1 (mono) ou 2 (stéréo)"}}},
    {"type",
     0,
     "TYPE",
     readType,
     ModeRule::Results,
     {{Topic::Results,
       "wav, flac (16 ou 24 bits), ogg (Vorbis) ou mp3 ;\n"
       "l'extension des résultats suit le type\n"
       "(--rate, --bits, --float, --channels et --type\n"
       "remplacent ce que donne --format)"}}},
    {"stems",
     0,
     "MODE",
     readStems,
     ModeRule::Stems,
     {{Topic::Results,
       "écrit aussi un fichier par canal MIDI (channel :\n"
       "NOM.ch01.wav...) ou par piste (track :\n"
       "NOM.tr01-Nom.wav...), dont la somme est le résultat ;\n"
       "par canal, le résultat est le rendu habituel (aux\n"
       "arrondis près) ; par piste, les pistes d'un même\n"
       "canal sonnent à part et le résultat n'est plus le\n"
       "rendu habituel ;\n"
       "les fichiers muets ne sont pas écrits"}}},
    {"base",
     0,
     "DOSSIER",
     readBase,
     ModeRule::Inputs,
     {{Topic::Inputs,
       "chaque résultat garde le chemin de sa source relatif à\n"
       "DOSSIER sous le dossier de sortie ; une source hors de\n"
       "DOSSIER est refusée"}}},
    {"notes",
     0,
     nullptr,
     turnOn<&Options::notes>,
     ModeRule::Records,
     {{Topic::Records,
       "écrit à côté de chaque résultat RÉSULTAT.notes.csv : une\n"
       "ligne par note, de la trame où le synthétiseur l'a jouée\n"
       "à son relâchement et à celui de la pédale, hauteur,\n"
       "vélocité, canal, piste, programme, banque, preset"}}},
    {"beats",
     0,
     nullptr,
     turnOn<&Options::beats>,
     ModeRule::Records,
     {{Topic::Records,
       "écrit à côté de chaque résultat RÉSULTAT.beats.csv : les\n"
       "temps du fichier (tempo et chiffrages de mesure) jusqu'à\n"
       "la fin du résultat, avec mesure, temps et bpm"}}},
    {"transpose",
     0,
     "DEMI-TONS",
     readTranspose,
     ModeRule::Variety,
     {{Topic::Results,
       "transpose les notes de -24 à 24\n"
       "demi-tons ; les canaux de percussion (le 10e)\n"
       "ne bougent pas"}}},
    {"tempo",
     0,
     "FACTEUR",
     readTempo,
     ModeRule::Variety,
     {{Topic::Results,
       "joue le fichier FACTEUR fois plus vite, de 0,25 à 4 ; la\n"
       "durée et la règle des 60 minutes suivent"}}},
    {"reverb",
     0,
     "NIVEAU",
     readEffect<&media::Variation::reverb>,
     ModeRule::Variety,
     {{Topic::Results, "niveau de la réverbération de FluidSynth, de 0 à 1, ou off"}}},
    {"chorus",
     0,
     "NIVEAU",
     readEffect<&media::Variation::chorus>,
     ModeRule::Variety,
     {{Topic::Results, "niveau du chorus de FluidSynth, de 0 à 1, ou off"}}},
    {"random",
     0,
     "TIRAGES",
     readRandom,
     ModeRule::Variety,
     {{Topic::Results,
       "tire pour chaque fichier, de --seed et du SHA-256 du\n"
       "fichier : transpose=A..B, tempo=A..B, program=family\n"
       "(un programme de la même famille General MIDI),\n"
       "soundfont (une des SoundFonts données), reverb=A..B ;\n"
       "séparés par des virgules"}}},
    {"seed",
     0,
     "N",
     readSeed,
     ModeRule::Variety,
     {{Topic::Results, "graine des tirages de --random, de 0 à 2^64 - 1"}}},
    {"stem-loudness",
     0,
     "LUFS",
     readStemLoudness,
     ModeRule::Variety,
     {{Topic::Results,
       "avec --stems, amène chaque\n"
       "fichier séparé à cette sonie intégrée ; le\n"
       "résultat est leur somme"}}},
};

} // namespace

std::span<const OptionRow> optionTable()
{
    // The span points at the static array, without a copy, so it and its rows stay valid as long
    // as the program runs. Its length comes from the array, so a new row needs no count to update.
    return table;
}

QString longName(const OptionRow &row)
{
    // The dashes are added here because the rows store bare names: "jobs" becomes "--jobs".
    // Latin-1 is enough as long as the names stay plain ASCII; the accented help texts would not
    // survive this conversion.
    return QStringLiteral("--") + QString::fromLatin1(row.name);
}

} // namespace commandline
