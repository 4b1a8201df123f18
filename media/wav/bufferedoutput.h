#pragma once

#include "media/wav/outputfile.h"

#include <vector>

namespace media {

// Gathers the small writes libsndfile makes (one per block of samples) into
// large ones to `file`, which must outlive it. A write that fails in `file`
// makes the write, seek or flush() that sent it fail, so the failure is seen
// at most one buffer later; `file` keeps why.
class BufferedOutput final : public OutputFile {
public:
    static constexpr qint64 capacity = 64 * 1024;

    explicit BufferedOutput(OutputFile &file);

    qint64 write(const char *data, qint64 size) override;
    bool seek(qint64 position) override;
    qint64 pos() const override { return m_start + qint64(m_buffer.size()); }
    qint64 size() const override;
    // Hands what is gathered to the file; false when it could not take it all.
    bool flush();

private:
    OutputFile &m_file;
    std::vector<char> m_buffer;
    qint64 m_start = 0; // the file position of m_buffer[0]
};

} // namespace media
