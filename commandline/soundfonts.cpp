#include "commandline/soundfonts.h"

#include "commandline/filechecks.h"
#include "commandline/systemreason.h"
#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthfactory.h"

#include <QFileInfo>

namespace commandline {

media::SoundFontSearch soundFontSearch(const QStringList &given)
{
    if (given.isEmpty())
        return media::findSoundFont();
    media::SoundFontSearch search;
    search.lookedAt = given;
    const QFileInfo info(given.first());
    if (info.isFile() && info.isReadable()) {
        search.path = given.first();
        search.stacked = given.mid(1);
    }
    return search;
}

QString stackedSoundFontProblem(const QStringList &given)
{
    if (given.size() < 2)
        return {};
    for (const QString &path : given) {
        if (const int error = sourceError(path); error != 0)
            return QStringLiteral("SoundFont %1 : %2").arg(path, systemReason(error));
    }
    return {};
}

QString recordSoundFontStack(RenderingSetup &setup, const media::SynthFactory &factory)
{
    const media::SoundFontSearch search = factory.search();
    std::shared_ptr<const media::SoundFontFile> soundFont = factory.soundFontFile();
    if (search.stacked.isEmpty() || !soundFont)
        return {};
    setup.soundFontStack = {{setup.soundFont, setup.soundFontSha256}};
    for (const QString &path : search.stacked) {
        soundFont = soundFont->below();
        const QByteArray hash = soundFont ? soundFont->sha256() : QByteArray();
        if (hash.isEmpty())
            return path;
        setup.soundFontStack.push_back({media::absolutePath(path), hash});
    }
    return {};
}

} // namespace commandline
