#include "media/wav/resultwriter.h"

#include "media/files/filename.h"
#include "media/wav/decodedlevel.h"
#include "media/wav/levelmeter.h"
#include "media/wav/oggpages.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numeric>

namespace media {

namespace {

// Frames given to the resampler per step: its output for them fits m_out.
constexpr std::size_t StepFrames = 16384;

// How far below full scale a lossy file's true peak is kept, in dB. Music
// written with its sample peak at full scale came back from the decoders up to
// 0.83 dB (Ogg) and 0.71 dB (MP3) above it, less above its true peak, at every
// rate and channel count tried; harsher generated sounds (full-scale squares,
// noise, sweeps) up to 1.5 and 2.4 dB above their true peak, which no headroom
// short of that would cover: their decoded peak tells it.
constexpr double oggHeadroomDb = 1.0;
constexpr double mp3HeadroomDb = 1.0;

bool isLossy(Container container)
{
    return container == Container::Ogg || container == Container::Mp3;
}

// libsndfile writes through an OutputFile: for a result, a SaveFile, so that
// the result only replaces the target once it is complete.
sf_count_t deviceLength(void *device)
{
    return static_cast<OutputFile *>(device)->size();
}

sf_count_t deviceSeek(sf_count_t offset, int whence, void *device)
{
    auto file = static_cast<OutputFile *>(device);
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
    return static_cast<OutputFile *>(device)->write(static_cast<const char *>(data), count);
}

sf_count_t deviceTell(void *device)
{
    return static_cast<OutputFile *>(device)->pos();
}

// The full scale of an integer sample, or 0 for a float one.
float integerScale(const WavFormat &format)
{
    switch (format.container == Container::Flac || format.container == Container::Wav ? format.bitsPerSample : 32) {
    case 8:
        return 128.0f;
    case 16:
        return 32768.0f;
    case 24:
        return 8388608.0f;
    default:
        return 0.0f;
    }
}

int sndfileFormat(const WavFormat &format, bool bare)
{
    int subtype = SF_FORMAT_FLOAT;
    if (format.bitsPerSample == 8)
        subtype = format.container == Container::Wav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    else if (format.bitsPerSample == 16)
        subtype = SF_FORMAT_PCM_16;
    else if (format.bitsPerSample == 24)
        subtype = SF_FORMAT_PCM_24;
    if (bare)
        return SF_FORMAT_RAW | SF_ENDIAN_LITTLE | subtype;
    switch (format.container) {
    case Container::Wav:
        return SF_FORMAT_WAV | subtype;
    case Container::Flac:
        return SF_FORMAT_FLAC | subtype;
    case Container::Ogg:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case Container::Mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

} // namespace

namespace {

// Where quantisedSamples() has libsndfile write: a buffer of the caller's.
class MemoryOutput final : public OutputFile {
public:
    explicit MemoryOutput(std::vector<char> &bytes)
        : m_bytes(bytes)
    {
    }
    qint64 write(const char *data, qint64 size) override
    {
        const auto end = std::size_t(m_pos + size);
        if (end > m_bytes.size())
            m_bytes.resize(end);
        std::copy(data, data + size, m_bytes.begin() + m_pos);
        m_pos += size;
        return size;
    }
    bool seek(qint64 position) override
    {
        if (position < 0)
            return false;
        m_pos = position;
        return true;
    }
    qint64 pos() const override { return m_pos; }
    qint64 size() const override { return qint64(m_bytes.size()); }

private:
    std::vector<char> &m_bytes;
    qint64 m_pos = 0;
};

} // namespace

bool quantisedSamples(const float *samples, std::size_t frames, const WavFormat &target, std::vector<char> &bytes)
{
    bytes.clear();
    MemoryOutput output(bytes);
    // At the target's own rate: nothing resampled, every sample scaled,
    // clipped and rounded as a result's are.
    ResultWriter writer(output, WavFormat{target.channels, target.bitsPerSample, target.sampleRate, Container::Wav},
                        target.sampleRate);
    return writer.append(samples, frames) && writer.finish();
}

bool fullScaleInt32(const float *samples, std::size_t frames, int channels, std::vector<char> &bytes)
{
    bytes.clear();
    MemoryOutput output(bytes);
    SF_VIRTUAL_IO io{deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};
    SF_INFO info{};
    info.samplerate = lowestRate;
    info.channels = channels;
    info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | SF_FORMAT_PCM_32;
    SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, &output);
    if (!file)
        return false;
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const bool written = sf_writef_float(file, samples, sf_count_t(frames)) == sf_count_t(frames);
    return sf_close(file) == 0 && written;
}

double lossyHeadroomDb(Container container)
{
    // Measured by decoding what libsndfile's encoders write at their default
    // settings (bench/commandline/lossy-headroom.sh).
    switch (container) {
    case Container::Ogg:
        return oggHeadroomDb;
    case Container::Mp3:
        return mp3HeadroomDb;
    case Container::Wav:
    case Container::Flac:
        return 0;
    }
    return 0;
}

float unclippedGain(const WavFormat &format, double gain, double peak, double truePeak)
{
    if (isLossy(format.container)) {
        const double ceiling = std::pow(10.0, -lossyHeadroomDb(format.container) / 20);
        const double loudest = std::max(peak, truePeak);
        return float(loudest > 0 ? std::min(gain, ceiling / loudest) : gain);
    }
    const float scale = integerScale(format);
    const float ceiling = scale > 0 ? (scale - 1) / scale : 1.0f;
    const auto loudest = float(peak);
    auto g = float(peak > 0 ? std::min(gain, double(ceiling) / peak) : gain);
    // As setGain() applies it: one float product per sample, the loudest
    // sample's the largest.
    while (g > 0 && loudest * g > ceiling)
        g = std::nextafter(g, 0.0f);
    return g;
}

ResultWriter::ResultWriter(const WavFormat &target, int engineRate, const QString &folder)
    : m_format(target)
    , m_engineRate(engineRate)
    , m_folder(folder)
{
}

ResultWriter::ResultWriter(const QString &path, const WavFormat &target, int engineRate, const SaveFileFactory &files)
    : ResultWriter(target, engineRate, folderOf(absolutePath(path)))
{
    if (!formatProblem(target).isEmpty() || engineRate <= 0) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        fail();
        return;
    }
    errno = 0;
    m_saveFile = files(path);
    if (!m_saveFile) {
        m_error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        fail();
        return;
    }
    m_buffered = std::make_unique<BufferedOutput>(*m_saveFile);
    m_file = m_buffered.get();
    open();
    // The header goes to the file at once: a folder that refuses it fails the
    // writer from the start.
    if (!m_failed && !m_buffered->flush())
        fail();
}

ResultWriter::ResultWriter(OutputFile &file, const WavFormat &target, int engineRate)
    : ResultWriter(target, engineRate, QString())
{
    if (!formatProblem(target).isEmpty() || target.container != Container::Wav || engineRate <= 0) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        fail();
        return;
    }
    // A recording's spool is written as it comes, a batch at a time: libsndfile
    // writes each in pieces of a few kB.
    m_buffered = std::make_unique<BufferedOutput>(file);
    m_file = m_buffered.get();
    m_bare = true;
    open();
}

void ResultWriter::open()
{
    const WavFormat &target = m_format;
    SF_VIRTUAL_IO io{deviceLength, deviceSeek, deviceRead, deviceWrite, deviceTell};
    SF_INFO info{};
    info.samplerate = target.sampleRate;
    info.channels = target.channels;
    info.format = sndfileFormat(target, m_bare);
    m_sndfile = sf_open_virtual(&io, SFM_WRITE, &info, m_file);
    if (!m_sndfile) {
        fail();
        return;
    }
    // The peak chunk of a float file holds the time of writing: the same result
    // would never have the same bytes twice.
    sf_command(m_sndfile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command(m_sndfile, SFC_SET_NORM_FLOAT, nullptr, integerScale(target) > 0 ? SF_FALSE : SF_TRUE);
    prepare();
}

void ResultWriter::prepare()
{
    const WavFormat &target = m_format;
    if (m_engineRate != target.sampleRate) {
        m_resampler = createResampler(m_engineRate, target.sampleRate, target.channels);
        if (!m_resampler) {
            m_error = std::make_error_code(std::errc::not_enough_memory);
            fail();
            return;
        }
        const std::size_t outCapacity = StepFrames * std::size_t(target.sampleRate) / std::size_t(m_engineRate) + 1024;
        m_out.resize(outCapacity * std::size_t(target.channels));
    }
    if (target.channels == 1)
        m_mixed.resize(StepFrames);
}

ResultWriter::ResultWriter(std::vector<float> &samples, const WavFormat &target, int engineRate)
    : ResultWriter(target, engineRate, QString())
{
    m_memory = &samples;
    if (!formatProblem(target).isEmpty() || engineRate <= 0) {
        m_error = std::make_error_code(std::errc::invalid_argument);
        fail();
        return;
    }
    prepare();
}

ResultWriter::~ResultWriter()
{
    if (m_sndfile)
        sf_close(m_sndfile);
    // Uncommitted, the SaveFile takes its temporary file away.
}

std::error_code ResultWriter::error() const
{
    if (m_saveFile && m_saveFile->error())
        return m_saveFile->error();
    if (m_error)
        return m_error;
    return m_failed ? std::make_error_code(std::errc::io_error) : std::error_code();
}

bool ResultWriter::fail()
{
    m_failed = true;
    return false;
}

bool ResultWriter::appendStereo(const float *interleavedStereo, std::size_t frames)
{
    if (m_format.channels == 2)
        return append(interleavedStereo, frames);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, m_mixed.size());
        const float *in = interleavedStereo + 2 * done;
        for (std::size_t i = 0; i < n; ++i)
            m_mixed[i] = 0.5f * (in[2 * i] + in[2 * i + 1]);
        if (!append(m_mixed.data(), n))
            return false;
        done += n;
    }
    return true;
}

bool ResultWriter::append(const float *samples, std::size_t frames)
{
    if (m_failed || m_finished)
        return false;
    const std::size_t channels = std::size_t(m_format.channels);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, StepFrames);
        if (!process(samples + done * channels, n))
            return fail();
        done += n;
    }
    return true;
}

bool ResultWriter::appendEncoded(const char *bytes, std::size_t frames)
{
    if (m_failed || m_finished || m_resampler)
        return fail();
    const sf_count_t size = sf_count_t(frames) * m_format.channels * (m_format.bitsPerSample / 8);
    if (sf_write_raw(m_sndfile, bytes, size) != size)
        return fail();
    m_inFrames += std::int64_t(frames);
    m_outFrames += std::int64_t(frames);
    return true;
}

bool ResultWriter::process(const float *samples, std::size_t frames)
{
    m_inFrames += std::int64_t(frames);
    if (!m_resampler) {
        // Scaled in place: a copy of the block, which is the caller's.
        const std::size_t channels = std::size_t(m_format.channels);
        m_out.assign(samples, samples + frames * channels);
        return writeOut(m_out.data(), frames);
    }
    const std::size_t channels = std::size_t(m_format.channels);
    const std::size_t outCapacity = m_out.size() / channels;
    std::size_t used = 0;
    while (used < frames) {
        std::size_t taken = 0;
        std::size_t produced = 0;
        if (soxr_process(m_resampler.get(), samples + used * channels, frames - used, &taken, m_out.data(), outCapacity,
                         &produced))
            return false;
        if (!writeOut(m_out.data(), produced))
            return false;
        if (taken == 0 && produced == 0)
            return false;
        used += taken;
    }
    return true;
}

bool ResultWriter::writeOut(float *samples, std::size_t frames)
{
    const std::size_t channels = std::size_t(m_format.channels);
    const std::int64_t length = convertFrameCount(m_inFrames, m_engineRate, m_format.sampleRate);
    // The resampler's output beyond the length of what came in so far is
    // only its flush rounding up: never written.
    const auto n = std::clamp<std::int64_t>(length - m_outFrames, 0, std::int64_t(frames));
    const float scale = integerScale(m_format);
    float *const end = samples + n * std::int64_t(channels);
    if (m_gain != 1.0f)
        std::for_each(samples, end, [gain = m_gain](float &v) { v *= gain; });
    if (m_meter)
        m_meter->add(samples, std::size_t(n));
    if (m_memory)
        m_memory->insert(m_memory->end(), samples, end);
    float peak = m_peak;
    if (scale > 0) {
        // Scaled and clipped here, rounded to nearest by libsndfile without
        // dither: libsndfile's own clipping conversion rounds down. The scale
        // (32768, or 128 around 128 for 8 bits) is the one libsndfile reads
        // back with.
        for (float *v = samples; v < end; ++v) {
            const float scaled = *v * scale;
            m_clipped += scaled < -scale || scaled > scale - 1;
            *v = std::clamp(scaled, -scale, scale - 1);
            peak = std::max(peak, std::abs(*v));
        }
    } else {
        // A lossy file's clipping is counted on what its decoder gives back
        // (complete()).
        peak = std::accumulate(samples, end, peak, [](float p, float v) { return std::max(p, std::abs(v)); });
    }
    m_peak = peak;
    if (n > 0 && m_sndfile && sf_writef_float(m_sndfile, samples, n) != n)
        return false;
    m_outFrames += n;
    return true;
}

double ResultWriter::peakDbfs() const
{
    // Integer samples: rounding is monotonic and symmetric, as libsndfile
    // rounds each sample (to nearest, ties to even), so the largest magnitude
    // rounded is the largest rounded magnitude. Float samples are written as
    // they are. A lossy file's peak is its decoder's, once complete.
    if (m_decoded)
        return toDbfs(m_decoded->peak);
    const float scale = integerScale(m_format);
    return toDbfs(scale > 0 ? double(std::nearbyint(m_peak)) / scale : double(m_peak));
}

bool ResultWriter::finish()
{
    return complete() && commit();
}

bool ResultWriter::complete()
{
    if (m_failed || m_finished)
        return false;
    m_finished = true;
    const std::size_t channels = std::size_t(m_format.channels);
    if (m_resampler) {
        // The resampler's delay: flush what it still holds.
        const std::size_t outCapacity = m_out.size() / channels;
        for (;;) {
            std::size_t produced = 0;
            if (soxr_process(m_resampler.get(), nullptr, 0, nullptr, m_out.data(), outCapacity, &produced))
                return fail();
            if (produced == 0)
                break;
            if (!writeOut(m_out.data(), produced))
                return fail();
        }
    }
    // The resampler rounds its own length; make it round(N * B / A) exactly.
    const std::int64_t length = convertFrameCount(m_inFrames, m_engineRate, m_format.sampleRate);
    std::vector<float> silence(1024 * channels, 0.0f);
    while (m_outFrames < length) {
        if (!writeOut(silence.data(), std::min<std::size_t>(1024, std::size_t(length - m_outFrames))))
            return fail();
    }
    if (m_memory) {
        m_completed = true;
        return true;
    }
    const bool written = sf_error(m_sndfile) == SF_ERR_NO_ERROR;
    // The header rewritten here may fail unreported: the SaveFile knows.
    const bool closed = sf_close(m_sndfile) == 0;
    m_sndfile = nullptr;
    // A write that fell short where libsndfile does not tell (the samples
    // handed over by the header's seek at close) is known to the file: the
    // result is not complete, and nothing beside it may be touched.
    if (!written || !closed || (m_buffered && !m_buffered->flush()) || (m_saveFile && m_saveFile->error()))
        return fail();
    if (m_saveFile && m_format.container == Container::Ogg && !fixOggSerial(*m_saveFile))
        return fail();
    if (m_saveFile && isLossy(m_format.container) && m_outFrames > 0) {
        // What a player hears: a lossy file's samples pass the peak given to
        // the encoder.
        m_decoded = decodedLevel(*m_saveFile);
        if (!m_decoded) {
            m_error = std::make_error_code(std::errc::io_error);
            return fail();
        }
        m_clipped = m_decoded->beyondFullScale;
    }
    m_completed = true;
    return true;
}

bool ResultWriter::commit()
{
    if (m_failed || !m_completed)
        return false;
    m_completed = false;
    if (m_saveFile && !m_saveFile->commit())
        return fail();
    return true;
}

} // namespace media
