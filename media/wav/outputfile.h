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

} // namespace media
