#pragma once

#include <QtGlobal>

namespace media {

// Where libsndfile writes a result: a file with a position, written in place.
class OutputFile {
public:
    virtual ~OutputFile() = default;

    // At the current position; the bytes written, fewer when the write failed.
    virtual qint64 write(const char *data, qint64 size) = 0;
    virtual bool seek(qint64 position) = 0;
    virtual qint64 pos() const = 0;
    virtual qint64 size() const = 0;
};

// A file that keeps nothing: what a result's level is measured through, before
// the result is written with its gain.
class DiscardedFile final : public OutputFile {
public:
    qint64 write(const char *, qint64 size) override
    {
        m_pos += size;
        m_size = qMax(m_size, m_pos);
        return size;
    }
    bool seek(qint64 position) override
    {
        m_pos = position;
        return position >= 0;
    }
    qint64 pos() const override { return m_pos; }
    qint64 size() const override { return m_size; }

private:
    qint64 m_pos = 0;
    qint64 m_size = 0;
};

} // namespace media
