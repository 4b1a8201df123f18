#include "media/files/resultfiles.h"

#include "media/files/filename.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

// Far more than any sidecar this program writes: a longer file is not one.
constexpr qint64 largestSidecar = 256 * 1024;

// What a stem's name adds to its result's (stemlayout.h makes them).
const QRegularExpression stemLabel(QStringLiteral("\\A(?:ch[0-9]{2}|tr[0-9]{2,}(?:-[A-Za-z0-9_-]+)?)\\z"));

bool before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The bytes of a regular file small enough to be a sidecar, and when it was
// last written.
std::optional<QByteArray> readSmallFile(const QString &path, timespec &written)
{
    const int fd = ::open(pathBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    written = status.st_mtim;
    QByteArray bytes;
    char block[16384];
    ssize_t got = 0;
    while (bytes.size() <= largestSidecar
           && ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0)
            bytes.append(block, got);
    ::close(fd);
    if (got < 0 || bytes.size() > largestSidecar)
        return std::nullopt;
    return bytes;
}

} // namespace

QString stemPath(const QString &result, const QString &label)
{
    const qsizetype slash = result.lastIndexOf(u'/');
    const qsizetype dot = result.lastIndexOf(u'.');
    if (dot <= slash + 1)
        return result + u'.' + label;
    return result.left(dot) + u'.' + label + result.mid(dot);
}

bool isStemOf(const QString &path, const QString &result)
{
    const qsizetype slash = result.lastIndexOf(u'/');
    const qsizetype dot = result.lastIndexOf(u'.');
    const bool extended = dot > slash + 1;
    const QString prefix = (extended ? result.left(dot) : result) + u'.';
    const QString suffix = extended ? result.mid(dot) : QString();
    if (path.size() <= prefix.size() + suffix.size() || !path.startsWith(prefix) || !path.endsWith(suffix))
        return false;
    const QString label = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    return stemLabel.match(label).hasMatch();
}

QString sidecarPath(const QString &result)
{
    return result + QStringLiteral(".json");
}

std::optional<SidecarFile> readSidecar(const QString &result)
{
    SidecarFile sidecar;
    const std::optional<QByteArray> text = readSmallFile(sidecarPath(result), sidecar.written);
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    sidecar.json = document.object();
    return sidecar;
}

QString nameInSidecar(const QString &path)
{
    return fileNameOf(path);
}

std::optional<std::vector<QString>> listedStems(const QJsonObject &sidecar, const QString &result)
{
    const QJsonValue listed = sidecar.value(QStringLiteral("stem_files"));
    if (!listed.isArray())
        return std::nullopt;
    const QString folder = result.left(result.lastIndexOf(u'/') + 1);
    std::vector<QString> stems;
    for (const QJsonValue &entry : listed.toArray()) {
        const QString named = entry.toObject().value(QStringLiteral("result")).toString();
        const QString name = named.startsWith(u'/') ? fileNameOf(named) : named;
        const QString path = folder + name;
        if (name.contains(u'/') || !isStemOf(path, result))
            return std::nullopt;
        stems.push_back(path);
    }
    return stems;
}

StaleCompanions::StaleCompanions(const QString &result)
    : m_result(result)
{
    if (const std::optional<SidecarFile> sidecar = readSidecar(result)) {
        m_stems = listedStems(sidecar->json, result).value_or(std::vector<QString>());
        m_sidecarWritten = sidecar->written;
    }
}

std::error_code StaleCompanions::removeSidecar() const
{
    // A sidecar whose name would be too long cannot be there.
    if (::unlink(pathBytes(sidecarPath(m_result)).constData()) == 0 || errno == ENOENT || errno == ENAMETOOLONG)
        return {};
    return std::error_code(errno, std::generic_category());
}

void StaleCompanions::removeStems(const std::vector<QString> &written) const
{
    for (const QString &stem : m_stems) {
        if (std::find(written.begin(), written.end(), stem) != written.end())
            continue;
        const QByteArray bytes = pathBytes(stem);
        struct stat status {};
        if (::lstat(bytes.constData(), &status) == 0 && S_ISREG(status.st_mode)
            && !before(m_sidecarWritten, status.st_mtim))
            ::unlink(bytes.constData());
    }
}

} // namespace media
