#include "mainwindow/soundfontproblem.h"

QString soundFontProblem(media::SoundFontState state, const media::SoundFontSearch &search)
{
    // The reason first, so that it shows whole on the status line; the places
    // follow and can be read in full from the line's tooltip.
    switch (state) {
    case media::SoundFontState::Missing:
        if (search.named)
            return QStringLiteral("SoundFont introuvable, conversion impossible : ") + search.lookedAt.value(0)
                + QStringLiteral(" (") + QLatin1String(media::soundFontVariable) + QStringLiteral(")");
        return QStringLiteral("Aucune SoundFont trouvée, conversion impossible. Cherchée dans : ")
            + search.lookedAt.join(QStringLiteral(", "));
    case media::SoundFontState::Unusable:
        return QStringLiteral("SoundFont illisible, conversion impossible : ") + search.path;
    case media::SoundFontState::Loading:
    case media::SoundFontState::Loaded:
        break;
    }
    return QString();
}
