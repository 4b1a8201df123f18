/*
 * Works out by name which files belong to a result, and clears away those that a replaced result
 * leaves behind. stemPath builds a stem's name from a label; stemOwner takes such a name apart and
 * accepts it only if stemPath would build it again. listedStems and listedLabels hold a sidecar's
 * entries to these names, so that an edited sidecar cannot have a file of another name removed.
 * StaleCompanions keeps what the old sidecar listed and when it was written: it is constructed
 * before any new file is written, then removeSidecar and removeListed are called in that order.
 */
#include "media/files/resultfiles.h"

#include "media/files/filename.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

// Far more than any sidecar this program writes: a longer file is not one.
constexpr qint64 largestSidecar = 256 * 1024;

bool before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The bytes of a regular file small enough to be a sidecar, and when it was
// last written.
std::optional<QByteArray> readSmallFile(const QString &path, timespec &written)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat can turn
    // it away.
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
    // The loop stops at the first block that passes the limit, so a huge file is never read whole.
    if (got < 0 || bytes.size() > largestSidecar)
        return std::nullopt;
    return bytes;
}

} // namespace

QString stemPath(const QString &result, const QString &label)
{
    const qsizetype slash = result.lastIndexOf(u'/');
    const qsizetype dot = result.lastIndexOf(u'.');
    // No dot, a dot in a folder's name, or one that starts the file name: there is no extension to
    // keep, and the label goes last, "/m/.wav" giving "/m/.wav.ch01".
    if (dot <= slash + 1)
        return result + u'.' + label;
    return result.left(dot) + u'.' + label + result.mid(dot);
}

QString stemNumber(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString channelStemLabel(int channel)
{
    // Channel 17 gives port 1 and remainder 1, hence "p2ch02".
    const int port = channel / stemChannels;
    const QString inPort = QStringLiteral("ch") + stemNumber(channel % stemChannels + 1);
    return port == 0 ? inPort : u'p' + QString::number(port + 1) + inPort;
}

namespace {

// The digits `text` starts with, as a number; -1 when it starts with none.
int leadingNumber(QStringView text, qsizetype &digits)
{
    // isDigit also accepts the digits of other scripts, which no label written here holds; hence
    // the ASCII bound.
    digits = std::find_if(text.begin(), text.end(), [](QChar c) { return !c.isDigit() || c.unicode() >= 0x80; })
        - text.begin();
    bool ok = false;
    const int number = text.first(digits).toInt(&ok);
    // toInt fails on no digits and on a number too large for an int: both give -1, which callers
    // refuse as below 1.
    return ok ? number : -1;
}

bool isChannelStemLabel(QStringView label)
{
    // The numbers as channelStemLabel writes them, and no other way.
    if (label.startsWith(u'p')) {
        qsizetype digits = 0;
        const int port = leadingNumber(label.sliced(1), digits);
        // "p1ch01" is refused since the first port has no prefix, and "p02ch01" since the port is
        // written without padding.
        if (port < 2 || port > maxMidiPorts || QString::number(port) != label.sliced(1, digits))
            return false;
        label = label.sliced(1 + digits);
    }
    if (!label.startsWith(u"ch"))
        return false;
    qsizetype digits = 0;
    const int channel = leadingNumber(label.sliced(2), digits);
    return channel >= 1 && channel <= stemChannels && digits == label.size() - 2
        && stemNumber(channel) == label.sliced(2);
}

} // namespace

bool isStemLabel(QStringView label, StemMode mode)
{
    if (mode == StemMode::Channel)
        return isChannelStemLabel(label);
    if (mode == StemMode::None || !label.startsWith(u"tr"))
        return false;
    const QStringView rest = label.sliced(2);
    qsizetype digits = 0;
    const int number = leadingNumber(rest, digits);
    // The number as stemNumber writes it, and no other way.
    if (number < 1 || stemNumber(number) != rest.first(digits))
        return false;
    const QStringView name = rest.sliced(digits);
    if (name.isEmpty())
        return true;
    const QStringView safe = name.sliced(1);
    const auto kept = [](QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_'); };
    // A bare "tr01-" is refused: the hyphen must bring at least one character.
    return name.front() == u'-' && !safe.isEmpty() && safe.size() <= longestSafeName
        && std::all_of(safe.begin(), safe.end(), kept) && !safe.startsWith(u'_') && !safe.endsWith(u'_');
}

std::optional<QString> stemOwner(const QString &path, StemMode mode)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash + 1)
        return std::nullopt;
    // The test above leaves `dot` at least 1; a start of -1 would make lastIndexOf search from the
    // end of the path.
    const qsizetype labelDot = path.lastIndexOf(u'.', dot - 1);
    if (labelDot <= slash)
        return std::nullopt;
    const QString label = path.mid(labelDot + 1, dot - labelDot - 1);
    if (!isStemLabel(label, mode))
        return std::nullopt;
    const QString owner = path.left(labelDot) + path.mid(dot);
    // "/m/.ch01.wav" gets this far with "/m/.wav" as owner, but stemPath would name that stem
    // "/m/.wav.ch01", so it is refused.
    if (stemPath(owner, label) != path)
        return std::nullopt;
    return owner;
}

bool isStemOf(const QString &path, const QString &result)
{
    return stemOwner(path, StemMode::Channel) == result || stemOwner(path, StemMode::Track) == result;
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

QString notesPath(const QString &result)
{
    return result + QStringLiteral(".notes.csv");
}

QString beatsPath(const QString &result)
{
    return result + QStringLiteral(".beats.csv");
}

QString nameInSidecar(const QString &path)
{
    return fileNameOf(path);
}

std::optional<std::vector<QString>> listedStems(const QJsonObject &sidecar, const QString &result)
{
    const QJsonValue listed = sidecar.value(stemFilesKey);
    if (!listed.isArray())
        return std::nullopt;
    // For a bare name lastIndexOf gives -1, so the folder is empty and the paths stay bare names.
    const QString folder = result.left(result.lastIndexOf(u'/') + 1);
    std::vector<QString> stems;
    for (const QJsonValue &entry : listed.toArray()) {
        const QString named = entry.toObject().value(resultKey).toString();
        const QString name = named.startsWith(u'/') ? fileNameOf(named) : named;
        const QString path = folder + name;
        // One bad entry refuses the whole list. An entry without a name ends here too, its path
        // being the folder alone; a relative name with "/" could lead out of the folder.
        if (name.contains(u'/') || !isStemOf(path, result))
            return std::nullopt;
        stems.push_back(path);
    }
    return stems;
}

QString listedLabels(const QJsonObject &sidecar, const QString &result, QLatin1StringView key)
{
    const QString expected = key == notesFileKey ? notesPath(result) : beatsPath(result);
    const QString named = sidecar.value(key).toString();
    // Unlike a stem, a labels file named by an absolute path is refused: only the bare name
    // matches.
    return !named.isEmpty() && named == nameInSidecar(expected) ? expected : QString();
}

StaleCompanions::StaleCompanions(const QString &result)
    : m_result(result)
{
    if (const std::optional<SidecarFile> sidecar = readSidecar(result)) {
        // A refused stem list counts as empty, while the labels files are still judged on their
        // own. With no readable sidecar nothing is listed, so removeListed removes nothing.
        m_listed = listedStems(sidecar->json, result).value_or(std::vector<QString>());
        for (const QLatin1StringView key : {notesFileKey, beatsFileKey})
            if (const QString labels = listedLabels(sidecar->json, result, key); !labels.isEmpty())
                m_listed.push_back(labels);
        m_sidecarWritten = sidecar->written;
    }
}

// Acts on the sidecar's path whatever the constructor could read, so a malformed sidecar goes too.
std::error_code StaleCompanions::removeSidecar() const
{
    // A sidecar whose name would be too long cannot be there.
    if (::unlink(pathBytes(sidecarPath(m_result)).constData()) == 0 || errno == ENOENT || errno == ENAMETOOLONG)
        return {};
    return std::error_code(errno, std::generic_category());
}

void StaleCompanions::removeListed(const std::vector<QString> &written) const
{
    for (const QString &listed : m_listed) {
        // Paths are compared as text: `written` must spell the folder as the result's path does,
        // or a new file would be taken for a stale one.
        if (std::find(written.begin(), written.end(), listed) != written.end())
            continue;
        const QByteArray bytes = pathBytes(listed);
        // lstat does not follow links, so a symbolic link under a listed name is kept. A file last
        // written at the same instant as the sidecar still counts as its own and is removed; one
        // written a nanosecond later stays.
        struct stat status {};
        if (::lstat(bytes.constData(), &status) == 0 && S_ISREG(status.st_mode)
            && !before(m_sidecarWritten, status.st_mtim))
            ::unlink(bytes.constData());
    }
}

} // namespace media
