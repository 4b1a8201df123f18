/*
 * Chooses the SoundFont file to play with and records every place tried on the way. All the public
 * searches fill a set of choices and end in the same function: the first non-empty name settles
 * the result, found or not, and only without one are the folders searched in order. An empty path
 * in the result means nothing was found.
 */
#include "media/synth/soundfont.h"

#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"

#include <QDir>

namespace media {

namespace {

bool usable(const QString &path)
{
    // Zero means a readable regular file that is not DLS. FluidSynth may still refuse it: a file
    // too short to hold a header passes too.
    return soundFontFileError(path) == 0;
}

// Looks in `folder` as the search does, adding where it looked to `search`;
// true once a SoundFont is found.
bool searchFolder(const SoundFontFolder &folder, SoundFontSearch &search)
{
    const QDir dir(folder.path);
    const QString fallback = QStringLiteral("default-GM.") + folder.extension;
    // Noted before the test, so that a failed search can still tell the user about it.
    search.lookedAt.append(dir.filePath(fallback));
    if (usable(dir.filePath(fallback))) {
        search.path = dir.filePath(fallback);
        return true;
    }
    const QString pattern = QStringLiteral("*.") + folder.extension;
    const QStringList others = dir.entryList({pattern}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : others) {
        if (usable(dir.filePath(name))) {
            search.path = dir.filePath(name);
            return true;
        }
    }
    // Reached only when no file matched or passed; the pattern stands for all of them in the list.
    search.lookedAt.append(dir.filePath(pattern));
    return false;
}

} // namespace

QString soundFontFromEnvironment()
{
    return pathFromBytes(qgetenv(soundFontVariable));
}

std::vector<SoundFontFolder> systemSoundFontFolders()
{
    return {{QStringLiteral("/usr/share/sounds/sf2"), QStringLiteral("sf2")},
            {QStringLiteral("/usr/share/sounds/sf3"), QStringLiteral("sf3")}};
}

SoundFontSearch findSoundFont()
{
    SoundFontChoices choices;
    choices.variable = soundFontFromEnvironment();
    return findSoundFont(choices);
}

SoundFontSearch findSoundFont(const QString &fromEnvironment, const QString &directory)
{
    SoundFontChoices choices;
    choices.variable = fromEnvironment;
    // Replaces the system's folders that the choices start with, so only this directory is
    // searched.
    choices.folders = {{directory, QStringLiteral("sf2")}};
    return findSoundFont(choices);
}

SoundFontSearch findSoundFont(const SoundFontChoices &choices)
{
    SoundFontSearch search;
    // The order of this table is the precedence, and it differs from the order of the enumeration.
    const struct {
        const QString &path;
        SoundFontChooser chooser;
    } named[] = {
        {choices.option, SoundFontChooser::Option},
        {choices.variable, SoundFontChooser::Variable},
        {choices.setting, SoundFontChooser::Setting},
    };
    for (const auto &[path, chooser] : named) {
        if (path.isEmpty())
            continue;
        // A file the user chose is never silently replaced by another one; one
        // that exists goes to the synthesiser, which tells whether it is usable.
        search.named = true;
        search.namedBy = chooser;
        search.lookedAt.append(path);
        // When this fails, the path stays empty while the result still says a file was named,
        // which tells this case from an unsuccessful folder search.
        if (isFile(path))
            search.path = path;
        return search;
    }

    for (const SoundFontFolder &folder : choices.folders) {
        if (searchFolder(folder, search))
            break;
    }
    return search;
}

} // namespace media
