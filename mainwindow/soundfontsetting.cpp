/*
 * Keeps one SoundFont path between runs and gathers the choices for the search at start. Saving
 * and reading share one key and one byte form, so a change to one needs the same change in the
 * other.
 */
#include "mainwindow/soundfontsetting.h"

#include "media/files/filename.h"

#include <QSettings>

namespace {

const QString organisation = QStringLiteral("midiwav");
const QString application = QStringLiteral("midiwav");
const QString soundFontKey = QStringLiteral("SoundFont");

} // namespace

QString savedSoundFont()
{
    const QSettings settings(organisation, application);
    // The bytes themselves: a QString would lose those that are not UTF-8.
    return media::pathFromBytes(settings.value(soundFontKey).toByteArray());
}

bool saveSoundFont(const QString &path)
{
    QSettings settings(organisation, application);
    settings.setValue(soundFontKey, media::pathBytes(path));
    // setValue() may only reach a cache; sync() writes it out, so that status() below can report a
    // failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

media::SoundFontSearch findWindowSoundFont(const QString &fromOption)
{
    media::SoundFontChoices choices;
    choices.option = fromOption;
    choices.variable = media::soundFontFromEnvironment();
    choices.setting = savedSoundFont();
    return media::findSoundFont(choices);
}
