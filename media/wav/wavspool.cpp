#include "media/wav/wavspool.h"

#include "media/files/anonymousfile.h"
#include "media/wav/resultwriter.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace media {

namespace {

// About three seconds of stereo at 44100 Hz: the disk may stall that long before
// the engine has to wait.
constexpr std::size_t RingSamples = std::size_t(1) << 18;
// Frames read from the spool per step of a save.
constexpr std::size_t SaveBlockFrames = 16384;

bool writeAll(int fd, const float *data, std::size_t samples)
{
    auto bytes = reinterpret_cast<const char *>(data);
    std::size_t left = samples * sizeof(float);
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        left -= std::size_t(n);
    }
    return true;
}

bool readAll(int fd, float *data, std::size_t samples, std::uint64_t sampleOffset)
{
    auto bytes = reinterpret_cast<char *>(data);
    std::size_t left = samples * sizeof(float);
    off_t offset = off_t(sampleOffset * sizeof(float));
    while (left > 0) {
        const ssize_t n = ::pread(fd, bytes, left, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        left -= std::size_t(n);
        offset += n;
    }
    return true;
}

} // namespace

std::unique_ptr<WavSpool> WavSpool::create(const WavFormat &target, int engineRate)
{
    if (!isRecordableFormat(target) || engineRate <= 0)
        return nullptr;
    // Nameless: the spool vanishes with its descriptor, even after a crash.
    const int fd = openAnonymousFile(QDir::tempPath());
    if (fd < 0)
        return nullptr;
    try {
        return std::unique_ptr<WavSpool>(new WavSpool(target, engineRate, fd));
    } catch (...) {
        ::close(fd);
        return nullptr;
    }
}

WavSpool::WavSpool(const WavFormat &target, int engineRate, int fd)
    : m_format(target)
    , m_engineRate(engineRate)
    , m_fd(fd)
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
    ::close(m_fd);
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
        m_signal.fetch_add(1, std::memory_order_release);
        m_signal.notify_one();
    }
}

void WavSpool::markStart()
{
    if (m_startMarked)
        return;
    m_startMarked = true;
    m_start.store(m_written.load(std::memory_order_relaxed), std::memory_order_release);
}

void WavSpool::markStartAt(std::int64_t frame)
{
    m_startMarked = true;
    m_start.store(std::uint64_t(std::max<std::int64_t>(frame, 0)) * std::uint64_t(m_format.channels),
                  std::memory_order_release);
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
}

bool WavSpool::complete() const
{
    return m_written.load(std::memory_order_relaxed) >= m_end.load(std::memory_order_relaxed);
}

void WavSpool::writerLoop()
{
    const std::size_t mask = m_ring.size() - 1;
    bool failed = false;
    for (;;) {
        // The signal is read before the stop flag, so a stop raised in between
        // changes the signal and cannot be slept through.
        const std::uint32_t signal = m_signal.load(std::memory_order_acquire);
        if (m_stop.load(std::memory_order_acquire))
            break;
        const std::uint64_t written = m_written.load(std::memory_order_acquire);
        const std::uint64_t taken = m_taken.load(std::memory_order_relaxed);
        if (written == taken) {
            m_signal.wait(signal, std::memory_order_acquire);
            continue;
        }
        const std::size_t start = std::size_t(taken & mask);
        const std::size_t n = std::min(std::size_t(written - taken), m_ring.size() - start);
        // After a failed write the ring is still drained, so the engine never waits
        // on a dead disk; every later save reports the failure.
        if (!failed && !writeAll(m_fd, m_ring.data() + start, n)) {
            failed = true;
            m_spoolFailed.store(true, std::memory_order_release);
        }
        m_taken.store(taken + n, std::memory_order_release);
        m_taken.notify_all();
    }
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

bool WavSpool::waitSpooled(std::uint64_t samples)
{
    for (;;) {
        const std::uint64_t taken = m_taken.load(std::memory_order_acquire);
        if (taken >= samples)
            break;
        m_taken.wait(taken, std::memory_order_acquire);
    }
    return !m_spoolFailed.load(std::memory_order_acquire);
}

bool WavSpool::save(const QString &path, const std::atomic<bool> *cancel)
{
    try {
        // The start is read first: it only moves forward, up to what is written.
        const std::uint64_t start = m_start.load(std::memory_order_acquire);
        const std::uint64_t written = resultEnd();
        if (written <= start || !waitSpooled(written))
            return false;

        ResultWriter writer(path, m_format, m_engineRate, m_saveFiles);
        return !writer.failed() && convertInto(writer, start, written - start, cancel) && writer.finish();
    } catch (...) {
        return false;
    }
}

bool WavSpool::convertInto(ResultWriter &writer, std::uint64_t start, std::uint64_t samples,
                           const std::atomic<bool> *cancel)
{
    const std::size_t channels = std::size_t(m_format.channels);
    const std::uint64_t inFrames = samples / channels;
    std::vector<float> in(SaveBlockFrames * channels);
    for (std::uint64_t inDone = 0; inDone < inFrames;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(SaveBlockFrames, inFrames - inDone));
        if (!readAll(m_fd, in.data(), n * channels, start + inDone * channels) || !writer.append(in.data(), n))
            return false;
        inDone += n;
    }
    return true;
}

} // namespace media
