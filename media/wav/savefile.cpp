#include "media/wav/savefile.h"

#include <algorithm>

namespace media {

SaveFile::SaveFile(const QString &target)
    : m_file(target)
{
}

SaveFile::~SaveFile() = default;

bool SaveFile::open()
{
    m_writeFailed = false;
    return m_file.open(QIODevice::WriteOnly);
}

qint64 SaveFile::write(const char *data, qint64 size)
{
    const qint64 written = std::max<qint64>(writeBytes(data, size), 0);
    if (written != size)
        m_writeFailed = true;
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
    return !m_writeFailed && m_file.commit();
}

std::unique_ptr<SaveFile> openSaveFile(const QString &target)
{
    auto file = std::make_unique<SaveFile>(target);
    if (!file->open())
        return nullptr;
    return file;
}

} // namespace media
