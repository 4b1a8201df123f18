/*
 * Chooses the SoundFont to play with and records where it looked. The shorter forms of
 * findSoundFont() fill in a SoundFontChoices for the last one, which takes the strongest named
 * path or, when there is none, searches the folder. A result with an empty path means that no file
 * was found.
 */
#include "media/synth/soundfont.h"

#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"

#include <QDir>

namespace media {

namespace {

bool usable(const QString &path)
{
    return soundFontFileError(path) == 0;
}

} // namespace

QString soundFontFromEnvironment()
{
    return pathFromBytes(qgetenv(soundFontVariable));
}

SoundFontSearch findSoundFont()
{
    return findSoundFont(soundFontFromEnvironment(), QString::fromLatin1(soundFontDirectory));
}

SoundFontSearch findSoundFont(const QString &fromEnvironment, const QString &directory)
{
    SoundFontChoices choices;
    choices.variable = fromEnvironment;
    choices.directory = directory;
    return findSoundFont(choices);
}

SoundFontSearch findSoundFont(const SoundFontChoices &choices)
{
    SoundFontSearch search;
    // The order of this table is the precedence; the order of the enum is not. It holds
    // references, so it must not outlive `choices`.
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
        // A missing file leaves the path empty with `named` set, which tells this case from a
        // folder search that found nothing.
        if (isFile(path))
            search.path = path;
        return search;
    }

    const auto tryPath = [&search](const QString &path) {
        search.lookedAt.append(path);
        if (usable(path))
            search.path = path;
        return !search.path.isEmpty();
    };
    const QDir dir(choices.directory);
    if (tryPath(dir.filePath(QStringLiteral("default-GM.sf2"))))
        return search;
    const QStringList others = dir.entryList({QStringLiteral("*.sf2")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : others) {
        if (usable(dir.filePath(name))) {
            search.path = dir.filePath(name);
            return search;
        }
    }
    // The other files are recorded as one pattern, and only after none of them would open; a
    // success in the loop leaves just the default file in lookedAt.
    search.lookedAt.append(dir.filePath(QStringLiteral("*.sf2")));
    return search;
}

} // namespace media
