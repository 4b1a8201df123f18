/*
 * Builds the French sentences that tell the user how the SoundFont stands, from the search result
 * or from the path of a dropped file. The functions keep no state and only return text, so they
 * can be called in any order. Paths go through media::displayedPath for display, while kindOf
 * hands the unconverted path to media::refusedKind.
 */
#include "mainwindow/soundfontproblem.h"

#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"

namespace {

QString chooserName(media::SoundFontChooser chooser)
{
    switch (chooser) {
    case media::SoundFontChooser::Option:
        return QStringLiteral("--soundfont");
    case media::SoundFontChooser::Setting:
        return QStringLiteral("déposée sur la fenêtre");
    // Leaves the switch for the shared return below, so the function still returns a name for a
    // value outside the enumerators.
    case media::SoundFontChooser::Variable:
        break;
    }
    return QLatin1String(media::soundFontVariable);
}

// Why a SoundFont of a kind the program refuses is not loaded, after its name.
QString kindOf(const QString &path)
{
    const QString kind = media::refusedKind(path);
    // With no refused kind the suffix is empty, so the sentence ends at the path instead of
    // showing " ()".
    return kind.isEmpty() ? QString() : QStringLiteral(" (") + kind + QLatin1Char(')');
}

} // namespace

QString soundFontProblem(media::SoundFontState state, const media::SoundFontSearch &search)
{
    // The reason first, so that it shows whole on the status line; the places
    // follow and can be read in full from the line's tooltip.
    switch (state) {
    case media::SoundFontState::Missing:
        // Only the first place is shown here, with who named it; value(0) yields an empty string
        // if the list is empty, where at(0) would be out of bounds.
        if (search.named)
            return QStringLiteral("SoundFont introuvable, conversion impossible : ")
                + media::displayedPath(search.lookedAt.value(0)) + QStringLiteral(" (") + chooserName(search.namedBy)
                + QStringLiteral(")");
        return QStringLiteral("Aucune SoundFont trouvée, conversion impossible. Cherchée dans : ")
            + media::displayedPath(search.lookedAt.join(QStringLiteral(", ")));
    case media::SoundFontState::Unusable:
        return QStringLiteral("SoundFont illisible, conversion impossible : ") + media::displayedPath(search.path)
            + kindOf(search.path);
    // Neither state is a problem, so both reach the empty string below.
    case media::SoundFontState::Loading:
    case media::SoundFontState::Loaded:
        break;
    }
    return QString();
}

QString soundFontLoading(const QString &path)
{
    return QStringLiteral("Chargement de la SoundFont en cours : ") + media::displayedPath(path);
}

QString soundFontLoaded(const QString &path, bool kept)
{
    if (!kept)
        return QStringLiteral("SoundFont chargée, mais non gardée pour les prochains démarrages : ")
            + media::displayedPath(path);
    return QStringLiteral("SoundFont chargée : ") + media::displayedPath(path);
}

QString soundFontRefused(const QString &path)
{
    return QStringLiteral("SoundFont illisible, non chargée : ") + media::displayedPath(path) + kindOf(path);
}

QString soundFontDuringRun(const QString &path)
{
    return QStringLiteral("Conversion en cours, SoundFont non chargée : ") + media::displayedPath(path);
}
