#pragma once

#include "media/wav/savefile.h"

#include <memory>

namespace wavtest {

// One write of a save, in the order libsndfile makes them: the header at the
// start of the file, then the samples block by block, then the header again
// over the first when the file is closed.
struct WriteFault {
    enum Point { Header, Samples, HeaderAtClose } point = Header;
    int samplesWrite = 1; // with Samples: which of their writes, from 1
};

// A SaveFile whose write at one point of the save falls short; every other
// write goes to the file. Counts the writes of samples into `samplesWrites`.
class FailingSaveFile : public media::SaveFile {
public:
    FailingSaveFile(const QString &target, WriteFault fault, std::shared_ptr<int> samplesWrites)
        : SaveFile(target)
        , m_fault(fault)
        , m_samplesWrites(std::move(samplesWrites))
    {
    }

protected:
    qint64 writeBytes(const char *data, qint64 size) override
    {
        const bool header = pos() == 0;
        if (!header)
            ++*m_samplesWrites;
        bool fails = false;
        switch (m_fault.point) {
        case WriteFault::Header:
            fails = header && *m_samplesWrites == 0;
            break;
        case WriteFault::Samples:
            fails = !header && *m_samplesWrites == m_fault.samplesWrite;
            break;
        case WriteFault::HeaderAtClose:
            fails = header && *m_samplesWrites > 0;
            break;
        }
        if (fails)
            return size / 2;
        return SaveFile::writeBytes(data, size);
    }

private:
    const WriteFault m_fault;
    std::shared_ptr<int> m_samplesWrites;
};

// The saves of a spool or a recorder, each failing at `fault`; the writes of
// samples of the last one are counted into `samplesWrites` when given.
inline media::SaveFileFactory failingSaveFiles(WriteFault fault, std::shared_ptr<int> samplesWrites = nullptr)
{
    return [fault, samplesWrites](const QString &target) -> std::unique_ptr<media::SaveFile> {
        auto count = samplesWrites ? samplesWrites : std::make_shared<int>();
        *count = 0;
        auto file = std::make_unique<FailingSaveFile>(target, fault, count);
        if (!file->open())
            return nullptr;
        return file;
    };
}

} // namespace wavtest
