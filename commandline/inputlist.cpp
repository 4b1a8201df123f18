#include "commandline/inputlist.h"

#include "commandline/systemreason.h"
#include "conversion/filepatterns.h"
#include "conversion/textrules.h"
#include "media/files/filename.h"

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
            m_inputs.push_back({folder, resultFolder, systemReason(errno)});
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
            // A link counts for what it leads to, when that is a file.
            if (S_ISLNK(status.st_mode) && ::fstatat(fd, entry->d_name, &status, 0) != 0)
                continue;
            if (S_ISREG(status.st_mode)
                && m_patterns.matches(media::displayedPath(media::pathFromBytes(entry->d_name))))
                entries.push_back({entry->d_name, false});
        }
        const int readError = errno;
        dir.reset();
        if (readError != 0)
            m_inputs.push_back({folder, resultFolder, systemReason(readError)});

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

} // namespace

QString readPathList(const QString &list, bool nullSeparated, QStringList &paths)
{
    const bool standardInput = list == QStringLiteral("-");
    const int fd = standardInput ? STDIN_FILENO : ::open(media::pathBytes(list).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemReason(errno);
    QByteArray content;
    const int error = readAll(fd, content);
    if (!standardInput)
        ::close(fd);
    if (error != 0)
        return systemReason(error);
    const char separator = nullSeparated ? '\0' : '\n';
    for (const QByteArray &path : content.split(separator)) {
        if (!path.isEmpty())
            paths.append(media::pathFromBytes(path));
    }
    return {};
}

std::vector<Input> gatherInputs(const QStringList &paths, bool recursive)
{
    std::vector<Input> inputs;
    inputs.reserve(std::size_t(paths.size()));
    FolderWalk walk(inputs);
    for (const QString &path : paths) {
        // A line of a list that is not a path: the system would see only what
        // comes before the NUL.
        if (path.contains(QChar(u'\0')))
            inputs.push_back({path, {}, QStringLiteral("chemin contenant un octet nul")});
        else if (recursive && isFolder(path))
            walk.walk(path, {});
        else
            inputs.push_back({path, {}, {}});
    }
    return inputs;
}

std::vector<std::optional<std::size_t>> earlierSameResults(const std::vector<Input> &inputs)
{
    std::vector<std::optional<std::size_t>> earlier(inputs.size());
    QHash<QString, std::size_t> first;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::optional<QString> name = conversion::resultName(media::fileNameOf(inputs[i].path));
        if (!name)
            continue;
        const QString result = inputs[i].resultFolder + u'/' + *name;
        const auto found = first.constFind(result);
        if (found != first.constEnd())
            earlier[i] = *found;
        else
            first.insert(result, i);
    }
    return earlier;
}

} // namespace commandline
