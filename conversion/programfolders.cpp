/*
 * The one-argument overload gathers the facts of the machine and user, and the three-argument one
 * turns them into paths, asking the disk only where EchWav is.
 */
#include "conversion/programfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QString installedShare = QStringLiteral("share/midiwav/");

bool isDir(const QString &path)
{
    return QFileInfo(path).isDir();
}

} // namespace

ProgramFolders programFolders(const QString &reportedDirectory, bool programFolderWritable, const UserFolders &user)
{
    ProgramFolders folders;
    folders.directories = programDirectories(reportedDirectory);
    ProgramDirectories &d = folders.directories;
    folders.readMe = d.chemin + QStringLiteral("Lisez.moi");
    if (!d.found)
        return folders;

    // Installed: the templates are not beside the program's parent but under its share/.
    const QString share = d.chsamp + installedShare;
    // An EchWav beside the program's folder wins; share/ is taken only when it really holds one,
    // otherwise chsamp stays the parent.
    if (!isDir(d.chsamp + QStringLiteral("EchWav")) && isDir(share + QStringLiteral("EchWav"))) {
        d.chsamp = share;
        folders.readMe = share + QStringLiteral("Lisez.moi");
    }
    if (!programFolderWritable) {
        const QString base = user.music.isEmpty() ? user.data : user.music;
        // Music "/home/u/Music" gives "/home/u/Music/midiwav/". Nothing is created here.
        d.chemin = QDir::cleanPath(base + QStringLiteral("/midiwav")) + QLatin1Char('/');
    }
    return folders;
}

ProgramFolders programFolders(const QString &reportedDirectory)
{
    UserFolders user;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // A music location equal to the home directory counts as none, so results go to the data
    // folder.
    if (!music.isEmpty() && isDir(music) && music != QDir::homePath())
        user.music = music;
    user.data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const bool writable = ::access(QFile::encodeName(reportedDirectory).constData(), W_OK) == 0;
    return programFolders(reportedDirectory, writable, user);
}
