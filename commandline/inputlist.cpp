#include "commandline/inputlist.h"

#include "commandline/ledger.h"
#include "conversion/filepatterns.h"
#include "conversion/textrules.h"
#include "media/files/filename.h"
#include "media/files/systemreason.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace commandline {

namespace {

// The whole content of an open descriptor; the errno value when a read fails.
int readAll(int fd, QByteArray &content)
{
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        content.append(block, got);
    }
}

class FolderWalk {
public:
    explicit FolderWalk(std::vector<Input> &inputs)
        : m_inputs(inputs)
        , m_patterns(conversion::midiFilePatterns())
    {
    }

    // The MIDI files under `folder`, whose results go in `resultFolder`.
    void walk(const QString &folder, const QString &resultFolder)
    {
        const QByteArray folderBytes = media::pathBytes(folder);
        const auto close = [](DIR *dir) { ::closedir(dir); };
        std::unique_ptr<DIR, decltype(close)> dir(::opendir(folderBytes.constData()), close);
        struct stat self {};
        if (!dir || ::fstat(::dirfd(dir.get()), &self) != 0) {
            m_inputs.push_back({folder, resultFolder, systemError(errno)});
            return;
        }
        // A folder met again below itself (a bind mount) is not walked twice.
        const std::pair<dev_t, ino_t> identity{self.st_dev, self.st_ino};
        if (!m_walking.insert(identity).second)
            return;

        // Read whole, then closed before going down: one folder open at a time
        // however deep the tree.
        struct Entry {
            QByteArray name;
            bool folder;
        };
        std::vector<Entry> entries;
        const int fd = ::dirfd(dir.get());
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(dir.get());
            if (!entry)
                break;
            if (entry->d_name[0] == '.')
                continue;
            struct stat status {};
            if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(status.st_mode)) {
                entries.push_back({entry->d_name, true});
                continue;
            }
            const bool midiName = m_patterns.matches(media::displayedPath(media::pathFromBytes(entry->d_name)));
            // A link counts for what it leads to, when that is a file; one
            // that leads nowhere is an input, refused as a missing file is.
            if (S_ISLNK(status.st_mode) && ::fstatat(fd, entry->d_name, &status, 0) != 0) {
                if (midiName)
                    entries.push_back({entry->d_name, false});
                continue;
            }
            if (S_ISREG(status.st_mode) && midiName)
                entries.push_back({entry->d_name, false});
        }
        const int readError = errno;
        dir.reset();
        if (readError != 0)
            m_inputs.push_back({folder, resultFolder, systemError(readError)});

        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
        const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
        for (const Entry &entry : entries) {
            const QString name = media::pathFromBytes(entry.name);
            if (entry.folder)
                walk(base + name, resultFolder.isEmpty() ? name : resultFolder + u'/' + name);
            else
                m_inputs.push_back({base + name, resultFolder, {}});
        }
        m_walking.erase(identity);
    }

private:
    std::vector<Input> &m_inputs;
    const conversion::FilePatterns m_patterns;
    std::set<std::pair<dev_t, ino_t>> m_walking; // the folders from the top one down to this one
};

bool isFolder(const QString &path)
{
    struct stat status {};
    return ::stat(media::pathBytes(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The path of `path` under the folder `base` (absolute, cleaned, as bytes):
// empty for `base` itself, nothing when it is outside.
std::optional<QString> pathUnder(const QByteArray &base, const QString &path)
{
    const QByteArray full = media::pathBytes(media::absolutePath(path));
    if (full == base)
        return QString();
    const QByteArray folder = base.endsWith('/') ? base : base + '/';
    if (!full.startsWith(folder))
        return std::nullopt;
    return media::pathFromBytes(full.sliced(folder.size()));
}

// The folder part of a relative path: empty for a bare name.
QString folderPart(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

} // namespace

QString readPathList(const QString &list, bool nullSeparated, QStringList &paths)
{
    const bool standardInput = list == QStringLiteral("-");
    const int fd = standardInput ? STDIN_FILENO : ::open(media::pathBytes(list).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return media::systemReason(errno);
    QByteArray content;
    const int error = readAll(fd, content);
    if (!standardInput)
        ::close(fd);
    if (error != 0)
        return media::systemReason(error);
    const char separator = nullSeparated ? '\0' : '\n';
    for (const QByteArray &path : content.split(separator)) {
        if (!path.isEmpty())
            paths.append(media::pathFromBytes(path));
    }
    return {};
}

std::vector<Input> gatherInputs(const QStringList &paths, bool recursive, const QString &base)
{
    std::vector<Input> inputs;
    inputs.reserve(std::size_t(paths.size()));
    FolderWalk walk(inputs);
    const QString baseFolder = base.isEmpty() ? QString() : media::absolutePath(base);
    const QByteArray baseBytes = media::pathBytes(baseFolder);
    for (const QString &path : paths) {
        // A line of a list that is not a path: the system would see only what
        // comes before the NUL.
        if (path.contains(QChar(u'\0'))) {
            inputs.push_back(
                {path, {}, {QStringLiteral("invalid_path"), QStringLiteral("chemin contenant un octet nul")}});
            continue;
        }
        const bool folder = recursive && isFolder(path);
        const std::optional<QString> place = base.isEmpty() ? QString() : pathUnder(baseBytes, path);
        // A file needs a name of its own under the base; a folder walked may be the base itself.
        if (!place || (!folder && !base.isEmpty() && place->isEmpty())) {
            inputs.push_back({path,
                              {},
                              {QStringLiteral("outside_base"),
                               QStringLiteral("hors du dossier de --base %1").arg(media::displayedPath(baseFolder))}});
        } else if (folder) {
            walk.walk(path, *place);
        } else {
            inputs.push_back({path, folderPart(*place), {}});
        }
    }
    return inputs;
}

std::vector<std::optional<SameResult>> earlierSameResults(const std::vector<Input> &inputs, const QString &extension,
                                                          media::StemMode stems)
{
    std::vector<std::optional<SameResult>> earlier(inputs.size());
    // Each result claimed, by the position of the input that claimed it. A
    // stem's name is its result's with a label added, so the stems' names
    // need not be listed: a result claimed that would be a stem of another
    // result is kept under that other one too.
    QHash<QString, std::size_t> results;
    QHash<QString, std::pair<std::size_t, QString>> stemsClaimed; // by the result they would be stems of
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::optional<QString> name = conversion::resultName(media::fileNameOf(inputs[i].path), extension);
        if (!name || !inputs[i].problem.code.isEmpty())
            continue;
        const QString result = inputs[i].resultFolder.isEmpty() ? *name : inputs[i].resultFolder + u'/' + *name;
        const std::optional<QString> owner = media::stemOwner(result, stems);
        const auto same = results.constFind(result);
        const auto ownerClaimed = owner ? results.constFind(*owner) : results.constEnd();
        const auto stemClaimed = stemsClaimed.constFind(result);
        if (same != results.constEnd())
            earlier[i] = SameResult{*same, result};
        else if (ownerClaimed != results.constEnd()) // this result is a stem of an earlier one
            earlier[i] = SameResult{*ownerClaimed, result};
        else if (stemClaimed != stemsClaimed.constEnd()) // an earlier result is one of this one's stems
            earlier[i] = SameResult{stemClaimed->first, stemClaimed->second};
        else {
            results.insert(result, i);
            if (owner && !stemsClaimed.contains(*owner))
                stemsClaimed.insert(*owner, {i, result});
        }
    }
    return earlier;
}

} // namespace commandline
