#include "media/synth/soundfont.h"

#include <QDir>
#include <QFileInfo>

namespace media {

namespace {

bool usable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace

SoundFontSearch findSoundFont()
{
    return findSoundFont(qEnvironmentVariable(soundFontVariable), QString::fromLatin1(soundFontDirectory));
}

SoundFontSearch findSoundFont(const QString &fromEnvironment, const QString &directory)
{
    SoundFontSearch search;
    const auto tryPath = [&search](const QString &path) {
        search.lookedAt.append(path);
        if (usable(path))
            search.path = path;
        return !search.path.isEmpty();
    };

    if (!fromEnvironment.isEmpty()) {
        // A file the user chose is never silently replaced by another one; one
        // that exists goes to the synthesiser, which tells whether it is usable.
        search.named = true;
        search.lookedAt.append(fromEnvironment);
        if (QFileInfo(fromEnvironment).isFile())
            search.path = fromEnvironment;
        return search;
    }
    const QDir dir(directory);
    if (tryPath(dir.filePath(QStringLiteral("default-GM.sf2"))))
        return search;
    const QStringList others = dir.entryList({QStringLiteral("*.sf2")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : others) {
        if (usable(dir.filePath(name))) {
            search.path = dir.filePath(name);
            return search;
        }
    }
    search.lookedAt.append(dir.filePath(QStringLiteral("*.sf2")));
    return search;
}

} // namespace media
