/*
 * Collects writes in memory and passes them on in blocks. A write that would overfill the buffer
 * flushes it first, and a seek flushes before moving, so bytes reach the file in the order and at
 * the positions given.
 */
#include "media/wav/bufferedoutput.h"

#include <algorithm>

namespace media {

BufferedOutput::BufferedOutput(OutputFile &file)
    : m_file(file)
    , m_start(file.pos())
{
    m_buffer.reserve(std::size_t(capacity));
}

qint64 BufferedOutput::write(const char *data, qint64 size)
{
    if (size <= 0)
        return 0;
    if (qint64(m_buffer.size()) + size > capacity && !flush())
        return 0;
    // The buffer is empty here: anything in it plus 64 KiB exceeds capacity and was flushed above.
    if (size >= capacity) {
        const qint64 written = m_file.write(data, size);
        m_start = m_file.pos();
        return written;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    return size;
}

bool BufferedOutput::seek(qint64 position)
{
    if (!flush() || !m_file.seek(position))
        return false;
    m_start = position;
    return true;
}

qint64 BufferedOutput::size() const
{
    return std::max(m_file.size(), pos());
}

bool BufferedOutput::flush()
{
    const qint64 count = qint64(m_buffer.size());
    const qint64 written = count > 0 ? m_file.write(m_buffer.data(), count) : 0;
    m_buffer.clear();
    // Asked of the file, since a short write moves it by less than count.
    m_start = m_file.pos();
    return written == count;
}

} // namespace media
