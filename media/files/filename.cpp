/*
 * Carries file names, which the system treats as plain bytes, through QString without loss.
 * pathFromBytes() decodes well-formed UTF-8 and turns every other byte into a lone low surrogate,
 * 0xDC00 plus the byte; pathBytes() reverses this before a system call. Names coming from a
 * directory listing or a URL enter by the first. displayedPath() is for showing only, as its marks
 * cannot be turned back into bytes.
 */
#include "media/files/filename.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

constexpr char16_t escapeBase = 0xDC00;
constexpr char16_t replacementMark = 0xFFFD;

// Bytes below 0x80 decode as ASCII, so escapes span U+DC80 to U+DCFF. The previous unit matters:
// U+1F480 is stored as D83D DC80, and its second half is no escape.
bool isEscape(char16_t unit, char16_t previous)
{
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF && !QChar::isHighSurrogate(previous);
}

bool continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `bytes` and its
// code point; 0 when it is not one (overlong forms, surrogates and code points
// beyond U+10FFFF are not).
qsizetype utf8Sequence(QByteArrayView bytes, char32_t &codePoint)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    qsizetype length = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, smallest = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, smallest = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, smallest = 0x10000, codePoint = lead & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!continuation(byte))
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Accepting these would break the round trip. C0 AF would decode to "/" and come back as the
    // single byte 2F; ED B2 80 would give U+DC80, which is the escape of byte 80.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString pathFromBytes(QByteArrayView bytes)
{
    QString path;
    path.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        char32_t codePoint = 0;
        const qsizetype length = utf8Sequence(bytes, codePoint);
        if (length == 0) {
            path.append(QChar(char16_t(escapeBase + static_cast<unsigned char>(bytes[0]))));
            // Only one byte is passed over, so decoding resumes at the very next one: E9 74 gives
            // U+DCE9, then "t".
            bytes = bytes.sliced(1);
            continue;
        }
        path.append(QString::fromUcs4(&codePoint, 1));
        bytes = bytes.sliced(length);
    }
    return path;
}

QByteArray pathBytes(QStringView path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        if (!isEscape(unit, i > 0 ? path[i - 1].unicode() : 0))
            continue;
        // toUtf8() cannot encode a lone surrogate, so the text between escapes is converted in
        // whole runs, which also keeps surrogate pairs together.
        bytes += path.sliced(runStart, i - runStart).toUtf8();
        bytes += char(unit - escapeBase);
        runStart = i + 1;
    }
    bytes += path.sliced(runStart).toUtf8();
    return bytes;
}

std::filesystem::path fileSystemPath(QStringView path)
{
    return std::filesystem::path(pathBytes(path).toStdString());
}

QString displayedPath(QStringView path)
{
    QString shown = path.toString();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // One mark replaces one escaped byte, so the length does not change.
        if (isEscape(shown[i].unicode(), i > 0 ? shown[i - 1].unicode() : 0))
            shown[i] = QChar(replacementMark);
    }
    return shown;
}

QString fileNameOf(QStringView path)
{
    // Without a slash lastIndexOf() gives -1 and the whole path is kept; a path ending in a slash
    // gives an empty name.
    return path.sliced(path.lastIndexOf(u'/') + 1).toString();
}

QString folderOf(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    // "/a" gives "/", where cutting at the slash would leave nothing.
    return slash == 0 ? QStringLiteral("/") : path.first(slash).toString();
}

QString absolutePath(QStringView path)
{
    // cleanPath() works on the text alone: ".." removes the name before it even where that name is
    // a symbolic link.
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path.toString());
    // The current directory by its bytes: QDir::currentPath() would lose them.
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    const QString base = current ? pathFromBytes(current.get()) : QDir::currentPath();
    return QDir::cleanPath(base + u'/' + path.toString());
}

bool isFile(QStringView path)
{
    struct stat status {};
    return ::stat(pathBytes(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isDirectory(QStringView path)
{
    struct stat status {};
    return ::stat(pathBytes(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString localPathOf(const QUrl &url)
{
    // A file of another machine ("file://host/...") is none of this one's.
    if (!url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost")))
        return QString();
    // Taken still encoded, so that "%E9" becomes byte E9 and then its escape, rather than being
    // decoded as UTF-8 by QUrl.
    return pathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QStringList filesIn(QStringView directory)
{
    QStringList names;
    const QByteArray folder = pathBytes(directory);
    const auto close = [](DIR *dir) { ::closedir(dir); };
    std::unique_ptr<DIR, decltype(close)> dir(::opendir(folder.constData()), close);
    // A folder that cannot be opened gives the same empty list as one without files.
    if (!dir)
        return names;
    const int folderFd = ::dirfd(dir.get());
    while (const dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat status {};
        // Looked up relative to the open folder, and following links: a link to a regular file is
        // listed, a dangling one is not. The names keep the order of readdir(), which is not
        // sorted.
        if (::fstatat(folderFd, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode))
            names.append(pathFromBytes(entry->d_name));
    }
    return names;
}

} // namespace media
