/*
 * Streams a sound file as stereo float at the engine's rate, in blocks of bounded size. Data is
 * pulled: read() asks the resampler, which calls back through soxrInput() when it needs input, or
 * goes straight to readStereo() when the rates match. Either way the file's frames pass through
 * m_stereo, and m_delivered keeps the total within the length computed at opening.
 */
#include "media/wav/wavsource.h"

#include "media/files/filename.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// Frames taken from the file per step.
constexpr std::size_t BlockFrames = 1024;

} // namespace

std::unique_ptr<WavSource> WavSource::open(const QString &path, int engineRate)
{
    if (engineRate <= 0)
        return nullptr;
    SF_INFO info{};
    SNDFILE *file = sf_open(pathBytes(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    if (info.channels < 1 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        return nullptr;
    }
    std::unique_ptr<WavSource> source;
    // If the constructor throws, the destructor does not run, so the handle is closed here. Once
    // it has succeeded the source owns the handle, and the later failure returns close it by
    // destroying the source.
    try {
        source.reset(new WavSource(file, info.channels, info.frames, info.samplerate, engineRate));
    } catch (...) {
        sf_close(file);
        return nullptr;
    }
    if (info.samplerate != engineRate) {
        // The resampler keeps the source's address for its callback, so the object must stay where
        // it was allocated. It is told to ask for at most BlockFrames, what m_stereo holds.
        source->m_soxr = createResampler(info.samplerate, engineRate, 2);
        if (!source->m_soxr
            || soxr_set_input_fn(source->m_soxr.get(), &WavSource::soxrInput, source.get(), BlockFrames))
            return nullptr;
    }
    return source;
}

WavSource::WavSource(sf_private_tag *file, int channels, std::int64_t frames, int sampleRate, int engineRate)
    : m_file(file)
    , m_channels(channels)
    , m_frames(frames)
    , m_sampleRate(sampleRate)
    , m_engineFrames(convertFrameCount(frames, sampleRate, engineRate))
    , m_raw(BlockFrames * std::size_t(channels))
    , m_stereo(BlockFrames * 2)
{
}

WavSource::~WavSource()
{
    sf_close(m_file);
}

std::size_t WavSource::readStereo(std::size_t frames)
{
    // The buffers hold one block, so a larger request comes back short and the caller has to loop.
    frames = std::min(frames, BlockFrames);
    if (m_channels == 2)
        return std::size_t(std::max<sf_count_t>(sf_readf_float(m_file, m_stereo.data(), sf_count_t(frames)), 0));
    const auto got = std::size_t(std::max<sf_count_t>(sf_readf_float(m_file, m_raw.data(), sf_count_t(frames)), 0));
    const std::size_t channels = std::size_t(m_channels);
    for (std::size_t i = 0; i < got; ++i) {
        // Mono on both sides; a wider file gives its first two channels.
        m_stereo[2 * i] = m_raw[i * channels];
        m_stereo[2 * i + 1] = m_raw[i * channels + (channels > 1 ? 1 : 0)];
    }
    return got;
}

// The resampler reads straight from m_stereo, which must stay unchanged until it asks again. A
// return of 0 tells it that the input has ended.
std::size_t WavSource::soxrInput(void *self, const void **data, std::size_t requested)
{
    auto source = static_cast<WavSource *>(self);
    *data = source->m_stereo.data();
    return source->readStereo(requested);
}

std::size_t WavSource::read(float *interleavedStereo, std::size_t frames)
{
    // Capped by what is left of engineFrames(); once all of it is delivered, this is 0 and so is
    // the result.
    const auto wanted = std::size_t(std::min<std::int64_t>(std::int64_t(frames), m_engineFrames - m_delivered));
    std::size_t done = 0;
    while (done < wanted) {
        std::size_t n = 0;
        if (m_soxr) {
            n = soxr_output(m_soxr.get(), interleavedStereo + 2 * done, wanted - done);
        } else {
            // At most one block per turn: 2500 frames are read as 1024, 1024 and 452.
            n = readStereo(wanted - done);
            std::memcpy(interleavedStereo + 2 * done, m_stereo.data(), n * 2 * sizeof(float));
        }
        if (n == 0)
            break;
        done += n;
    }
    // Only the resampled path is filled up: at matching rates, a file that ends early gives a
    // short count instead.
    if (m_soxr && done < wanted) {
        // The resampler rounds its own length: the last frame or two are silence.
        std::fill(interleavedStereo + 2 * done, interleavedStereo + 2 * wanted, 0.0f);
        done = wanted;
    }
    m_delivered += std::int64_t(done);
    return done;
}

} // namespace media
