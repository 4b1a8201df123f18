#include "media/wav/savefile.h"

#include "media/files/filename.h"
#include "media/files/positionedio.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A short name of its own, whatever the length of the target's: a 255-byte
// target leaves no room for a suffix.
QByteArray temporaryName(const QByteArray &folder)
{
    return folder + "/.midiwav-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

} // namespace

SaveFile::SaveFile(const QString &target)
    : m_target(pathBytes(target))
    , m_folder(folderOf(m_target))
{
}

SaveFile::~SaveFile()
{
    discard();
}

bool SaveFile::open()
{
    discard();
    m_writeFailed = false;
    m_error.clear();
    m_pos = 0;
    m_size = 0;
    // Unnamed where the file system allows it, so that nothing is left behind
    // when the program is killed during a save.
    errno = 0;
    if (openUnnamed() || openNamed())
        return true;
    noteFailure();
    return false;
}

void SaveFile::noteFailure()
{
    // A failure without errno (a short write counted by the caller) is an
    // input/output error.
    if (!m_error)
        m_error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

QString SaveFile::folder() const
{
    return absolutePath(pathFromBytes(m_folder));
}

bool SaveFile::openUnnamed()
{
    m_fd = ::open(m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

bool SaveFile::openNamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = temporaryName(m_folder);
        m_fd = ::open(m_temporary.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    m_temporary.clear();
    return false;
}

qint64 SaveFile::write(const char *data, qint64 size)
{
    errno = 0;
    const qint64 written = std::max<qint64>(writeBytes(data, size), 0);
    if (written != size) {
        m_writeFailed = true;
        noteFailure();
    }
    return written;
}

qint64 SaveFile::writeBytes(const char *data, qint64 size)
{
    if (m_fd < 0)
        return -1;
    const qint64 done = media::writeAt(m_fd, data, size, m_pos);
    m_pos += done;
    m_size = std::max(m_size, m_pos);
    return done == 0 && size > 0 ? -1 : done;
}

bool SaveFile::readAt(char *data, qint64 size, qint64 position) const
{
    return m_fd >= 0 && media::readAt(m_fd, data, size, position);
}

bool SaveFile::seek(qint64 position)
{
    if (m_fd < 0 || position < 0)
        return false;
    m_pos = position;
    return true;
}

qint64 SaveFile::pos() const
{
    return m_pos;
}

qint64 SaveFile::size() const
{
    return m_size;
}

bool SaveFile::nameTemporary()
{
    if (!m_temporary.isEmpty())
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(m_folder);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = name;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    return false;
}

bool SaveFile::commit()
{
    if (m_fd < 0 || m_writeFailed)
        return false;
    errno = 0;
    // A result that replaces another keeps its permissions.
    struct stat previous {};
    if (::stat(m_target.constData(), &previous) == 0 && S_ISREG(previous.st_mode))
        ::fchmod(m_fd, previous.st_mode & 07777);
    // On the disk before it takes the target's name; a file system that cannot
    // sync is written to all the same, one whose writing failed is not.
    const bool synced = ::fdatasync(m_fd) == 0 || (errno != EIO && errno != ENOSPC && errno != EDQUOT);
    const bool done = synced && nameTemporary() && ::rename(m_temporary.constData(), m_target.constData()) == 0;
    if (done)
        m_temporary.clear();
    else
        noteFailure();
    discard();
    return done;
}

void SaveFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

std::unique_ptr<SaveFile> openSaveFile(const QString &target)
{
    auto file = std::make_unique<SaveFile>(target);
    if (!file->open())
        return nullptr;
    return file;
}

} // namespace media
