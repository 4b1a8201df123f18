#include "media/wav/wavspool.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>
#include <soxr.h>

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

// libsndfile writes the result through a SaveFile, so the result only
// replaces the target once it is complete.
sf_count_t deviceLength(void *device)
{
    return static_cast<SaveFile *>(device)->size();
}

sf_count_t deviceSeek(sf_count_t offset, int whence, void *device)
{
    auto file = static_cast<SaveFile *>(device);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->pos();
    else if (whence == SEEK_END)
        base = file->size();
    if (!file->seek(base + offset))
        return -1;
    return file->pos();
}

sf_count_t deviceRead(void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t deviceWrite(const void *data, sf_count_t count, void *device)
{
    return static_cast<SaveFile *>(device)->write(static_cast<const char *>(data), count);
}

sf_count_t deviceTell(void *device)
{
    return static_cast<SaveFile *>(device)->pos();
}

// An unnamed file where the file system allows it, so that no name is ever
// left behind, not even by a crash between creating the file and unlinking it.
int openSpoolFile()
{
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    QByteArray name = folder + "/midiwav-spool-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.constData());
    return named;
}

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using SoxrPtr = std::unique_ptr<soxr, SoxrDeleter>;

} // namespace

std::unique_ptr<WavSpool> WavSpool::create(const WavFormat &target, int engineRate)
{
    if (!isRecordableFormat(target) || engineRate <= 0)
        return nullptr;
    // Nameless: the spool vanishes with its descriptor, even after a crash.
    const int fd = openSpoolFile();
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

        const std::unique_ptr<SaveFile> out = m_saveFiles(path);
        if (!out)
            return false;
        SF_VIRTUAL_IO io{deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};
        SF_INFO info{};
        info.samplerate = m_format.sampleRate;
        info.channels = m_format.channels;
        info.format = SF_FORMAT_WAV | (m_format.bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
        SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, out.get());
        if (!file)
            return false;
        sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
        const bool converted = convertInto(file, start, written - start, cancel) && sf_error(file) == SF_ERR_NO_ERROR;
        // The header rewritten here may fail unreported: the SaveFile knows.
        const bool closed = sf_close(file) == 0;
        // Uncommitted, the SaveFile leaves no temporary file.
        return converted && closed && out->commit();
    } catch (...) {
        return false;
    }
}

bool WavSpool::convertInto(sf_private_tag *file, std::uint64_t start, std::uint64_t samples,
                           const std::atomic<bool> *cancel)
{
    const std::size_t channels = std::size_t(m_format.channels);
    const std::uint64_t inFrames = samples / channels;
    const std::int64_t outFrames = convertFrameCount(std::int64_t(inFrames), m_engineRate, m_format.sampleRate);
    const float scale = m_format.bitsPerSample == 8 ? 128.0f : 32768.0f;
    std::int64_t outDone = 0;
    auto writeOut = [&](float *data, std::size_t frames) {
        const auto n = std::min<std::int64_t>(std::int64_t(frames), outFrames - outDone);
        // Scaled and clipped here, rounded to nearest by libsndfile without dither:
        // libsndfile's own clipping conversion rounds down. The scale (32768, or
        // 128 around 128 for 8 bits) is the one libsndfile reads back with.
        std::for_each(data, data + std::max<std::int64_t>(n, 0) * std::int64_t(channels),
                      [scale](float &v) { v = std::clamp(v * scale, -scale, scale - 1); });
        if (n > 0 && sf_writef_float(file, data, n) != n)
            return false;
        outDone += std::max<std::int64_t>(n, 0);
        return true;
    };

    SoxrPtr resampler;
    if (m_engineRate != m_format.sampleRate) {
        const soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler.reset(
            soxr_create(m_engineRate, m_format.sampleRate, unsigned(channels), &error, &ioSpec, &quality, nullptr));
        if (error || !resampler)
            return false;
    }

    const std::size_t outCapacity =
        SaveBlockFrames * std::size_t(m_format.sampleRate) / std::size_t(m_engineRate) + 1024;
    std::vector<float> in(SaveBlockFrames * channels);
    std::vector<float> out(resampler ? outCapacity * channels : 0);
    std::uint64_t inDone = 0;
    while (inDone < inFrames) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(SaveBlockFrames, inFrames - inDone));
        if (!readAll(m_fd, in.data(), n * channels, start + inDone * channels))
            return false;
        inDone += n;
        if (!resampler) {
            if (!writeOut(in.data(), n))
                return false;
            continue;
        }
        std::size_t used = 0;
        while (used < n) {
            std::size_t taken = 0;
            std::size_t produced = 0;
            if (soxr_process(resampler.get(), in.data() + used * channels, n - used, &taken, out.data(), outCapacity,
                             &produced))
                return false;
            if (!writeOut(out.data(), produced))
                return false;
            if (taken == 0 && produced == 0)
                return false;
            used += taken;
        }
    }
    if (resampler) {
        // The resampler's delay: flush what it still holds.
        for (;;) {
            std::size_t produced = 0;
            if (soxr_process(resampler.get(), nullptr, 0, nullptr, out.data(), outCapacity, &produced))
                return false;
            if (produced == 0)
                break;
            if (!writeOut(out.data(), produced))
                return false;
        }
    }
    // The resampler rounds its own length; make it round(N * B / A) exactly.
    std::vector<float> silence(1024 * channels, 0.0f);
    while (outDone < outFrames) {
        if (!writeOut(silence.data(), std::min<std::size_t>(1024, std::size_t(outFrames - outDone))))
            return false;
    }
    return true;
}

} // namespace media
