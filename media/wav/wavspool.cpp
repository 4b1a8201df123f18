#include "media/wav/wavspool.h"

#include "media/files/anonymousfile.h"
#include "media/files/positionedio.h"
#include "media/files/resultfiles.h"
#include "media/wav/resultwriter.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace media {

namespace {

// About three seconds of stereo at 44100 Hz: the disk may stall that long before
// the engine has to wait.
constexpr std::size_t RingSamples = std::size_t(1) << 18;
// The writer converts in pieces of at least this many samples (about 0.37 s of
// stereo at 44100 Hz), each in a few large writes: woken and writing for every
// engine block, it would cost more than the conversion itself. A save, the end
// of the result or a full ring has it convert whatever there is.
constexpr std::uint64_t BatchSamples = RingSamples / 8;
// Frames copied per step of a save.
constexpr std::size_t SaveBlockFrames = 16384;

} // namespace

// The spool's anonymous file. The writer thread writes each piece through
// libsndfile after the pieces before it; a save reads ended pieces at their
// offsets. Both use positioned reads and writes, so they never share a file
// position.
class WavSpool::PcmFile final : public OutputFile {
public:
    explicit PcmFile(int fd)
        : m_fd(fd)
    {
    }
    ~PcmFile() override { ::close(m_fd); }

    PcmFile(const PcmFile &) = delete;
    PcmFile &operator=(const PcmFile &) = delete;

    // Writer thread: the next piece goes after what is there.
    void startPiece()
    {
        m_base = m_end;
        m_pos = 0;
    }
    // Writer thread: drops every piece.
    bool clear()
    {
        m_base = m_end = m_pos = 0;
        return ::ftruncate(m_fd, 0) == 0;
    }

    qint64 write(const char *data, qint64 size) override
    {
        const qint64 done = writeAt(m_fd, data, size, m_base + m_pos);
        m_pos += done;
        m_end = std::max(m_end, m_base + m_pos);
        return done;
    }
    bool seek(qint64 position) override
    {
        if (position < 0)
            return false;
        m_pos = position;
        return true;
    }
    qint64 pos() const override { return m_pos; }
    qint64 size() const override { return m_end - m_base; }

    // Any thread: `size` bytes from `offset` of the whole file.
    bool read(char *data, qint64 size, qint64 offset) const { return readAt(m_fd, data, size, offset); }

private:
    const int m_fd;
    qint64 m_base = 0; // where the current piece starts
    qint64 m_end = 0;
    qint64 m_pos = 0; // in the current piece
};

std::unique_ptr<WavSpool> WavSpool::create(const WavFormat &target, int engineRate, const QString &folder)
{
    if (!isRecordableFormat(target) || engineRate <= 0)
        return nullptr;
    // Nameless: the spool vanishes with its descriptor, even after a crash.
    const int fd = openAnonymousFile(folder.isEmpty() ? QDir::tempPath() : folder);
    if (fd < 0)
        return nullptr;
    try {
        return std::unique_ptr<WavSpool>(new WavSpool(target, engineRate, fd));
    } catch (...) {
        return nullptr;
    }
}

WavSpool::WavSpool(const WavFormat &target, int engineRate, int fd)
    : m_format(target)
    , m_engineRate(engineRate)
    , m_pcm(std::make_unique<PcmFile>(fd))
    , m_ring(RingSamples)
{
    m_writer = std::thread(&WavSpool::writerLoop, this);
}

WavSpool::~WavSpool()
{
    m_stop.store(true, std::memory_order_release);
    m_signal.fetch_add(1, std::memory_order_release);
    m_signal.notify_one();
    m_writer.join();
}

void WavSpool::append(const float *interleavedStereo, std::size_t frames)
{
    const std::size_t channels = std::size_t(m_format.channels);
    const std::size_t mask = m_ring.size() - 1;
    std::uint64_t written = m_written.load(std::memory_order_relaxed);
    const std::uint64_t end = m_end.load(std::memory_order_relaxed);
    frames = std::min<std::uint64_t>(frames, (end - std::min(end, written)) / channels);
    std::size_t done = 0;
    while (done < frames) {
        const std::uint64_t taken = m_taken.load(std::memory_order_acquire);
        const std::size_t freeFrames = (m_ring.size() - std::size_t(written - taken)) / channels;
        if (freeFrames == 0) {
            m_taken.wait(taken, std::memory_order_acquire);
            continue;
        }
        const std::size_t n = std::min(frames - done, freeFrames);
        const float *in = interleavedStereo + 2 * done;
        if (channels == 2) {
            for (std::size_t i = 0; i < 2 * n; ++i)
                m_ring[(written + i) & mask] = in[i];
        } else {
            for (std::size_t i = 0; i < n; ++i)
                m_ring[(written + i) & mask] = 0.5f * (in[2 * i] + in[2 * i + 1]);
        }
        written += n * channels;
        done += n;
        m_written.store(written, std::memory_order_release);
        // The writer sleeps until a batch is in, or the result's last sample.
        if (written - taken >= BatchSamples || written >= end) {
            m_signal.fetch_add(1, std::memory_order_release);
            m_signal.notify_one();
        }
    }
}

void WavSpool::markStart()
{
    if (m_startMarked)
        return;
    markStartAt(std::int64_t(m_written.load(std::memory_order_relaxed) / std::uint64_t(m_format.channels)));
}

void WavSpool::markStartAt(std::int64_t frame)
{
    std::uint64_t at = std::uint64_t(std::max<std::int64_t>(frame, 0)) * std::uint64_t(m_format.channels);
    // Stored before the samples that follow it are published, so that the
    // writer, seeing them, sees the mark too.
    if (!m_startMarked)
        m_firstMark.store(at, std::memory_order_release);
    else
        at = std::max(at, m_firstMark.load(std::memory_order_relaxed));
    m_startMarked = true;
    m_start.store(at, std::memory_order_release);
    m_signal.fetch_add(1, std::memory_order_release);
    m_signal.notify_one();
}

void WavSpool::endAfter(std::int64_t frames)
{
    m_end.store(m_written.load(std::memory_order_relaxed)
                    + std::uint64_t(std::max<std::int64_t>(frames, 0)) * std::uint64_t(m_format.channels),
                std::memory_order_release);
}

void WavSpool::endAt(std::int64_t frame)
{
    m_end.store(std::uint64_t(std::max<std::int64_t>(frame, 0)) * std::uint64_t(m_format.channels),
                std::memory_order_release);
    m_signal.fetch_add(1, std::memory_order_release);
    m_signal.notify_one();
}

bool WavSpool::complete() const
{
    return m_written.load(std::memory_order_relaxed) >= m_end.load(std::memory_order_relaxed);
}

void WavSpool::writerLoop()
{
    const std::size_t mask = m_ring.size() - 1;
    std::uint64_t cutsDone = 0;
    for (;;) {
        // The signal is read before anything it announces, so a change made in
        // between changes the signal and cannot be slept through.
        const std::uint32_t signal = m_signal.load(std::memory_order_acquire);
        if (m_stop.load(std::memory_order_acquire))
            break;
        // The samples first, then the mark: a mark is stored before the samples
        // that follow it.
        const std::uint64_t written = m_written.load(std::memory_order_acquire);
        const std::uint64_t mark = m_firstMark.load(std::memory_order_acquire);
        std::uint64_t taken = m_taken.load(std::memory_order_relaxed);
        if (mark != m_markSeen) {
            m_markSeen = mark;
            startOver(std::max(mark, taken));
        }
        const std::uint64_t cutsAsked = m_cutsAsked.load(std::memory_order_acquire);
        const bool cutting = cutsAsked != cutsDone;
        const std::uint64_t cut = m_cutAt.load(std::memory_order_acquire);
        const std::uint64_t limit = cutting ? std::min(written, std::max(cut, taken)) : written;
        const std::uint64_t end = m_end.load(std::memory_order_acquire);
        if (taken < limit && (cutting || limit - taken >= BatchSamples || written >= end)) {
            const std::size_t start = std::size_t(taken & mask);
            const std::size_t n = std::size_t(std::min<std::uint64_t>(limit - taken, m_ring.size() - start));
            convert(taken, taken + n);
            taken += n;
            m_taken.store(taken, std::memory_order_release);
            m_taken.notify_all();
            continue;
        }
        // Everything of the result is in: the piece can be ended.
        if (m_piece && taken >= end)
            endPiece();
        if (cutting) {
            endPiece();
            cutsDone = cutsAsked;
            m_cutsDone.store(cutsDone, std::memory_order_release);
            m_cutsDone.notify_all();
            continue;
        }
        m_signal.wait(signal, std::memory_order_acquire);
    }
}

void WavSpool::startOver(std::uint64_t at)
{
    m_piece.reset();
    m_pcmFrames.store(0, std::memory_order_release);
    if (!m_pcm->clear())
        m_spoolFailed.store(true, std::memory_order_release);
    m_begin.store(at, std::memory_order_release);
}

void WavSpool::convert(std::uint64_t from, std::uint64_t to)
{
    // After a failed write the ring is still drained, so the engine never waits
    // on a dead disk; every later save reports the failure.
    from = std::max(from, m_begin.load(std::memory_order_relaxed));
    if (from >= to || m_spoolFailed.load(std::memory_order_relaxed))
        return;
    if (!m_piece) {
        m_pcm->startPiece();
        m_piece = std::make_unique<ResultWriter>(*m_pcm, m_format, m_engineRate);
    }
    const std::size_t mask = m_ring.size() - 1;
    const std::size_t channels = std::size_t(m_format.channels);
    if (!m_piece->append(m_ring.data() + (from & mask), std::size_t(to - from) / channels))
        m_spoolFailed.store(true, std::memory_order_release);
}

void WavSpool::endPiece()
{
    if (!m_piece)
        return;
    if (m_piece->finish())
        m_pcmFrames.fetch_add(m_piece->writtenFrames(), std::memory_order_release);
    else
        m_spoolFailed.store(true, std::memory_order_release);
    m_piece.reset();
}

std::uint64_t WavSpool::resultEnd() const
{
    return std::min(m_written.load(std::memory_order_acquire), m_end.load(std::memory_order_acquire));
}

std::int64_t WavSpool::recordedFrames() const
{
    const std::uint64_t written = resultEnd();
    const std::uint64_t start = std::min(written, m_start.load(std::memory_order_acquire));
    return std::int64_t((written - start) / std::uint64_t(m_format.channels));
}

std::int64_t WavSpool::targetFrames() const
{
    return convertFrameCount(recordedFrames(), m_engineRate, m_format.sampleRate);
}

bool WavSpool::cutAt(std::uint64_t samples)
{
    m_cutAt.store(samples, std::memory_order_release);
    const std::uint64_t asked = m_cutsAsked.fetch_add(1, std::memory_order_acq_rel) + 1;
    m_signal.fetch_add(1, std::memory_order_release);
    m_signal.notify_one();
    for (;;) {
        const std::uint64_t done = m_cutsDone.load(std::memory_order_acquire);
        if (done >= asked)
            break;
        m_cutsDone.wait(done, std::memory_order_acquire);
    }
    return !m_spoolFailed.load(std::memory_order_acquire);
}

bool WavSpool::save(const QString &path, const std::atomic<bool> *cancel)
{
    try {
        // The start is read first: it only moves forward, up to what is written.
        const std::uint64_t start = m_start.load(std::memory_order_acquire);
        const std::uint64_t written = resultEnd();
        if (written <= start || !cutAt(m_written.load(std::memory_order_acquire)))
            return false;
        const std::uint64_t channels = std::uint64_t(m_format.channels);
        const std::uint64_t begin = std::min(start, m_begin.load(std::memory_order_acquire));
        // The start may have moved on since the conversion began: what lies
        // before it is skipped.
        const std::int64_t skipped =
            convertFrameCount(std::int64_t((start - begin) / channels), m_engineRate, m_format.sampleRate);
        const std::int64_t frames =
            convertFrameCount(std::int64_t((written - start) / channels), m_engineRate, m_format.sampleRate);

        // A result replaced takes its stale companions with it: a sidecar that
        // `midiwav --convert` left would describe another result.
        const StaleCompanions stale(path);
        ResultWriter writer(path, m_format, m_format.sampleRate, m_saveFiles);
        if (writer.failed() || !copyInto(writer, skipped, frames, cancel) || !writer.complete() || stale.removeSidecar()
            || !writer.commit())
            return false;
        stale.removeListed();
        return true;
    } catch (...) {
        return false;
    }
}

bool WavSpool::copyInto(ResultWriter &writer, std::int64_t first, std::int64_t frames, const std::atomic<bool> *cancel)
{
    const std::int64_t frameBytes = m_format.channels * (m_format.bitsPerSample / 8);
    const std::int64_t stored =
        std::clamp<std::int64_t>(m_pcmFrames.load(std::memory_order_acquire) - first, 0, frames);
    std::vector<char> block(SaveBlockFrames * std::size_t(frameBytes));
    for (std::int64_t done = 0; done < stored;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        const std::int64_t n = std::min<std::int64_t>(SaveBlockFrames, stored - done);
        if (!m_pcm->read(block.data(), n * frameBytes, (first + done) * frameBytes)
            || !writer.appendEncoded(block.data(), std::size_t(n)))
            return false;
        done += n;
    }
    // Each piece's length is rounded on its own: the last frame or two a
    // joined recording may lack are silence.
    const std::vector<float> silence(std::size_t(m_format.channels) * 64, 0.0f);
    for (std::int64_t left = frames - stored; left > 0; left -= 64) {
        if (!writer.append(silence.data(), std::size_t(std::min<std::int64_t>(left, 64))))
            return false;
    }
    return true;
}

} // namespace media
