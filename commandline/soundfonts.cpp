/*
 * Checks the SoundFonts given, turns them into a search result and records their hashes in a
 * RenderingSetup. The check tests each path until one is refused, the search only the first. Both
 * recording functions hash through the files the factories hold, and return the path that gave no
 * hash, or an empty string.
 */
#include "commandline/soundfonts.h"

#include "media/files/filechecks.h"
#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthfactory.h"

#include <cerrno>

namespace commandline {

media::SoundFontSearch soundFontSearch(const QStringList &given)
{
    if (given.isEmpty())
        return media::findSoundFont();
    media::SoundFontSearch search;
    search.lookedAt = given;
    // When the first cannot be opened, path is left unset and lookedAt still tells what was tried.
    if (media::soundFontFileError(given.first()) == 0) {
        search.path = given.first();
        search.stacked = given.mid(1);
    }
    return search;
}

QString givenSoundFontProblem(const QStringList &given)
{
    for (const QString &path : given) {
        const int error = media::soundFontFileError(path);
        // One alone that is not there: the search tells where it looked.
        const bool searchTells =
            given.size() == 1 && error != EISDIR && error != media::notRegularFile && error != media::dlsFile;
        // A lone path failing with ENOENT is passed over here; the same error among two paths is
        // reported.
        if (error == 0 || searchTells)
            continue;
        return QStringLiteral("SoundFont %1 : %2").arg(path, media::soundFontReason(error));
    }
    return {};
}

QString recordSoundFontStack(RenderingSetup &setup, const media::SynthFactory &factory)
{
    const media::SoundFontSearch search = factory.search();
    std::shared_ptr<const media::SoundFontFile> soundFont = factory.soundFontFile();
    if (search.stacked.isEmpty() || !soundFont)
        return {};
    // Copies the setup's own path and hash, so both must be filled in before this call.
    setup.soundFontStack = {{setup.soundFont, setup.soundFontSha256}};
    for (const QString &path : search.stacked) {
        // Steps down one file per stacked path, keeping the two in line; a null file gives an
        // empty hash and returns before the next step.
        soundFont = soundFont->below();
        const QByteArray hash = soundFont ? soundFont->sha256() : QByteArray();
        if (hash.isEmpty())
            return path;
        setup.soundFontStack.push_back({media::absolutePath(path), hash});
    }
    return {};
}

QString recordSoundFontChoices(RenderingSetup &setup, const std::vector<media::SynthFactory *> &choices)
{
    setup.soundFontStack.clear();
    for (const media::SynthFactory *choice : choices) {
        const std::shared_ptr<const media::SoundFontFile> soundFont = choice->soundFontFile();
        const QByteArray hash = soundFont ? soundFont->sha256() : QByteArray();
        if (hash.isEmpty())
            return choice->search().path;
        setup.soundFontStack.push_back({media::absolutePath(choice->search().path), hash});
    }
    return {};
}

} // namespace commandline
