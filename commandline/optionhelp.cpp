/*
 * Builds the --help and --version texts. helpText() puts the option paragraphs between a fixed
 * usage and a fixed afterword, taking them from optionTable() so that an option is described in
 * its own row. paragraphText() lays out one paragraph in two columns.
 */
#include "commandline/options.h"
#include "commandline/optiontable.h"

namespace commandline {

namespace {

// Where the options' paragraphs start, on their first line and the next ones.
constexpr qsizetype paragraphColumn = 26;

// The topics in the order --help gives them, each after its title.
const struct {
    Topic topic;
    // An empty title adds nothing, so the topic's paragraphs continue the block above; "\n" only
    // sets them apart with a blank line.
    const char *title;
} topics[] = {
    {Topic::Window, "\nSans --convert, ouvre la fenêtre de conversion.\n"},
    {Topic::Run, "\nConversion sans fenêtre ni écran :\n"},
    {Topic::Inputs, ""},
    {Topic::Sharing, ""},
    {Topic::Records, ""},
    {Topic::Results, ""},
    {Topic::Asking, "\n"},
};

constexpr char usage[] = "Usage : midiwav [--fast] [FICHIER...]\n"
                         "   ou : midiwav --convert [-f NOM] [-o DOSSIER] [-s FICHIER] [-j N] [-r] FICHIER...\n"
                         "   ou : midiwav --convert [OPTION...] --files-from=LISTE [FICHIER...]\n"
                         "Convertit des fichiers MIDI en fichiers WAV.\n";

// The limits are written by hand here, while ledger.cpp fills in its silence floor from
// silentBelowDbfs: changing that constant leaves this text as it was. The statuses are 128 plus
// the signal number, 2 for SIGINT and 15 for SIGTERM.
constexpr char afterword[] = "\n"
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
                             "dans le shell).\n";

// "  -j, --jobs=N            N conversions à la fois..." and its next lines.
QString paragraphText(const OptionRow &row, const HelpParagraph &paragraph)
{
    // Both beginnings are six characters wide, so long names line up with or without a letter. "
    // -j, --jobs=N" takes 14 characters and is padded with 12 spaces to reach 26.
    QString text = row.letter != 0 ? QStringLiteral("  -%1, ").arg(QChar(row.letter)) : QStringLiteral("      ");
    text += longName(row);
    if (const char *form = paragraph.form ? paragraph.form : row.value)
        text += u'=' + QString::fromUtf8(form);
    // A form too wide for the column keeps two spaces before its paragraph.
    text = text.size() < paragraphColumn ? text.leftJustified(paragraphColumn) : text + QStringLiteral("  ");
    // split() keeps empty parts, so there is at least one line and first() is valid even for an
    // empty text.
    const QStringList lines = QString::fromUtf8(paragraph.text).split(u'\n');
    text += lines.first() + u'\n';
    for (const QString &line : lines.mid(1))
        text += QString(paragraphColumn, u' ') + line + u'\n';
    return text;
}

} // namespace

QString helpText()
{
    QString text = QString::fromUtf8(usage);
    // The whole table is read again for each topic: paragraphs come out by topic, then in table
    // order, and one option may appear under several topics. A topic absent from `topics` would
    // drop its paragraphs without an error.
    for (const auto &topic : topics) {
        text += QString::fromUtf8(topic.title);
        for (const OptionRow &row : optionTable())
            for (const HelpParagraph &paragraph : row.help)
                if (paragraph.topic == topic.topic)
                    text += paragraphText(row, paragraph);
    }
    return text + QString::fromUtf8(afterword);
}

QString versionText()
{
    // MIDIWAV_VERSION must be a macro that expands to a string literal, as it is joined to its
    // neighbours at compile time.
    return QStringLiteral("midiwav " MIDIWAV_VERSION "\n");
}

} // namespace commandline
