/*
 * Writes sound files from a per-sample function through libsndfile and reads them back in two
 * forms, floats and 16-bit integers. stereoSine and sineError use the same formula with phase zero
 * at frame 0, so a signal made by the first can be measured by the second over any frame range.
 * The functions share no state, and failures come back as return values.
 */
#include "wavtestfiles.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <algorithm>

namespace wavtest {

bool writeSoundFile(const QString &path, int format, int channels, int rate, std::int64_t frames,
                    const std::function<float(std::int64_t, int)> &sample)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> data(std::size_t(frames * channels));
    // Interleaved order: with two channels, frame 3 of channel 1 lands at index 7.
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[std::size_t(f * channels + c)] = sample(f, c);
    const bool ok = sf_writef_float(file, data.data(), frames) == frames;
    // sf_close comes first in the test so that the handle is released even after a short write.
    return sf_close(file) == 0 && ok;
}

SoundFile readSoundFile(const QString &path)
{
    SoundFile result;
    // libsndfile wants the format field zero when it opens a file for reading, hence the cleared
    // struct.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return result;
    result.format = info.format;
    result.channels = info.channels;
    result.rate = info.samplerate;
    result.frames = info.frames;
    result.samples.resize(std::size_t(info.frames * info.channels));
    result.pcm16.resize(result.samples.size());
    result.ok = sf_readf_float(file, result.samples.data(), info.frames) == info.frames;
    // The float read leaves the position at the end; the 16-bit read needs it back at frame 0.
    sf_seek(file, 0, SEEK_SET);
    result.ok = result.ok && sf_readf_short(file, result.pcm16.data(), info.frames) == info.frames;
    sf_close(file);
    return result;
}

std::vector<float> stereoSine(std::int64_t frames, int rate, double frequency, double left, double right)
{
    std::vector<float> data(std::size_t(frames * 2));
    for (std::int64_t f = 0; f < frames; ++f) {
        const double v = std::sin(2 * std::numbers::pi * frequency * double(f) / rate);
        data[std::size_t(2 * f)] = float(left * v);
        data[std::size_t(2 * f + 1)] = float(right * v);
    }
    return data;
}

double sineError(const std::vector<float> &samples, int channels, int channel, int rate, double frequency,
                 double amplitude, std::int64_t from, std::int64_t to)
{
    double worst = 0;
    for (std::int64_t f = from; f < to; ++f) {
        // The phase counts from frame 0, not from `from`, so a delay in the samples shows as
        // error.
        const double expected = amplitude * std::sin(2 * std::numbers::pi * frequency * double(f) / rate);
        worst = std::max(worst, std::abs(samples[std::size_t(f * channels + channel)] - expected));
    }
    return worst;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace wavtest
