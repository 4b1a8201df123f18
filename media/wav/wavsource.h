#pragma once

#include "media/wav/resampler.h"
#include "media/wav/wavformat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct sf_private_tag;

namespace media {

// A WAV file played back through the engine: any file libsndfile reads, delivered
// as interleaved stereo float at the engine rate (mono on both channels, only the
// first two channels of a wider file). Opened on any thread, then read by one
// thread (the engine's) block by block without allocating.
class WavSource {
public:
    // nullptr when the file cannot be read as sound.
    static std::unique_ptr<WavSource> open(const QString &path, int engineRate);
    ~WavSource();

    WavSource(const WavSource &) = delete;
    WavSource &operator=(const WavSource &) = delete;

    // Length of the file in its own frames ("samples"), its rate and milliseconds.
    std::int64_t frames() const { return m_frames; }
    int sampleRate() const { return m_sampleRate; }
    std::int64_t lengthMs() const { return framesToMs(m_frames, m_sampleRate); }
    // Length once converted to the engine rate: what read() delivers in all.
    std::int64_t engineFrames() const { return m_engineFrames; }

    // Engine thread. Fills up to `frames` frames of interleaved stereo float and
    // returns how many it wrote: fewer than asked only at the end of the file.
    std::size_t read(float *interleavedStereo, std::size_t frames);

private:
    WavSource(sf_private_tag *file, int channels, std::int64_t frames, int sampleRate, int engineRate);
    static std::size_t soxrInput(void *self, const void **data, std::size_t requested);
    std::size_t readStereo(std::size_t frames);

    sf_private_tag *m_file;
    Resampler m_soxr; // null when the rates match
    const int m_channels;
    const std::int64_t m_frames;
    const int m_sampleRate;
    const std::int64_t m_engineFrames;
    std::int64_t m_delivered = 0; // engine frames handed out
    std::vector<float> m_raw; // one block in the file's channel layout
    std::vector<float> m_stereo; // the same block as stereo
};

} // namespace media
