#include "media/wav/savefile.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace media {

SaveFile::SaveFile(const QString &target)
    : m_file(target)
{
}

SaveFile::~SaveFile() = default;

bool SaveFile::open()
{
    m_writeFailed = false;
    m_error.clear();
    errno = 0;
    // Unbuffered: a write that fails does so at once, with its errno.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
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
    return QFileInfo(m_file.fileName()).absolutePath();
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
    return m_file.write(data, size);
}

bool SaveFile::seek(qint64 position)
{
    return m_file.seek(position);
}

qint64 SaveFile::pos() const
{
    return m_file.pos();
}

qint64 SaveFile::size() const
{
    return m_file.size();
}

bool SaveFile::commit()
{
    // Without commit() the QSaveFile removes its temporary file when destroyed.
    if (m_writeFailed)
        return false;
    errno = 0;
    if (m_file.commit())
        return true;
    noteFailure();
    return false;
}

std::unique_ptr<SaveFile> openSaveFile(const QString &target)
{
    auto file = std::make_unique<SaveFile>(target);
    if (!file->open())
        return nullptr;
    return file;
}

} // namespace media
