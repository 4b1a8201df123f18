/*
 * Mounts file systems over test folders and takes them off again, and fills one until it has no
 * space left. Each factory tries its mount and returns a guard that either holds it or carries the
 * error text, so a caller checks ok() before relying on the folder. The destructor unmounts only
 * while m_ok is set, which is why a move has to clear that flag in its source.
 */
#include "mounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

ScopedMount ScopedMount::tmpfs(const QString &folder, std::size_t bytes)
{
    ScopedMount m(folder);
    const QByteArray options = "size=" + QByteArray::number(qulonglong(bytes)) + ",mode=0755";
    if (::mount("midiwav-test", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
        m.fail("tmpfs");
    else
        m.m_ok = true;
    return m;
}

ScopedMount ScopedMount::readOnly(const QString &folder)
{
    ScopedMount m(folder);
    const QByteArray path = QFile::encodeName(folder);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m.fail("bind");
        return m;
    }
    m.m_ok = true;
    // The kernel ignores the read-only flag on a first bind, so a second call has to remount the
    // bind with it.
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        m.fail("read-only remount");
    return m;
}

ScopedMount ScopedMount::pinned(const QString &path)
{
    ScopedMount m(path);
    const QByteArray bytes = QFile::encodeName(path);
    if (::mount(bytes.constData(), bytes.constData(), nullptr, MS_BIND, nullptr) != 0)
        m.fail("bind");
    else
        m.m_ok = true;
    return m;
}

ScopedMount::ScopedMount(ScopedMount &&other) noexcept
    : m_target(std::move(other.m_target))
    , m_ok(other.m_ok)
    , m_error(std::move(other.m_error))
{
    // The emptied source must not unmount the target that the new guard now owns.
    other.m_ok = false;
}

ScopedMount::~ScopedMount()
{
    // A lazy detach works even while a file below the target is still open.
    if (m_ok)
        ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
}

void ScopedMount::fail(const char *what)
{
    // The text comes from errno, so call this straight after the failed system call.
    m_error =
        QStringLiteral("%1 on %2: %3").arg(QLatin1String(what), m_target, QString::fromLocal8Bit(std::strerror(errno)));
    m_ok = false;
}

bool fillUp(const QString &folder, const QString &name)
{
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'f');
    bool full = false;
    // A short write leaves the size as it is and the loop goes on. ENOSPC at 4096 bytes drops the
    // size to 1, and ENOSPC at one byte proves the file system full; another error ends the loop
    // with false.
    for (std::size_t size = block.size(); size > 0;) {
        const ssize_t n = ::write(fd, block.data(), size);
        if (n < 0 && errno == ENOSPC) {
            // Then byte by byte into what is left of the last page.
            if (size == 1) {
                full = true;
                break;
            }
            size = 1;
        } else if (n <= 0) {
            break;
        }
    }
    ::close(fd);
    return full;
}

} // namespace testsupport
