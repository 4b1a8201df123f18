/*
 * Makes WAV files for tests, reads them back and measures what they hold. writeWav and
 * writeToneWav go through writeSoundFile, while readWav and readWavHeader share openForReading and
 * differ in whether samples are loaded. The resulting Wav feeds firstSound and envelope, and
 * bestCorrelation compares two envelopes. sineError works on plain interleaved floats, such as
 * those of stereoSine or Wav::floats.
 */
#include "wavtestkit.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace mediatest {

namespace {

// The file open for reading with its format in `wav`; null when it cannot be read.
SNDFILE *openForReading(const QString &path, Wav &wav)
{
    // The format field must be zero before libsndfile opens a file for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    wav.format = info.format;
    wav.subFormat = info.format & SF_FORMAT_SUBMASK;
    wav.channels = info.channels;
    wav.rate = info.samplerate;
    wav.frames = info.frames;
    // The caller owns the handle and closes it; wav.ok is still false here, for the caller to set.
    return file;
}

} // namespace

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
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[std::size_t(f * channels + c)] = sample(f, c);
    // A short write makes the result false, but the file is closed all the same.
    const bool ok = sf_writef_float(file, data.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

// Only 8 selects unsigned 8-bit; every other value of `bits` gives signed 16-bit.
bool writeWav(const QString &path, int channels, int bits, int rate, std::int64_t frames)
{
    return writeSoundFile(path, SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16), channels, rate,
                          frames, [](std::int64_t, int) { return 0.0f; });
}

bool writeToneWav(const QString &path, int rate, std::int64_t frames)
{
    // Both channels get the same value, as the lambda ignores the channel. The peak is a quarter
    // of full scale, about 8192 in 16-bit steps; at 44100 Hz frame 0 is zero and frame 1 about
    // 513, so firstSound with its default threshold returns 1.
    return writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate, frames, [rate](std::int64_t f, int) {
        return float(0.25 * std::sin(2 * std::numbers::pi * 440 * double(f) / rate));
    });
}

Wav readWav(const QString &path)
{
    Wav wav;
    SNDFILE *file = openForReading(path, wav);
    if (!file)
        return wav;
    wav.floats.resize(std::size_t(wav.frames * wav.channels));
    wav.samples.resize(wav.floats.size());
    // The order matters: the float read ends at the last frame, and without the seek the 16-bit
    // read would get nothing. After a short read `ok` is false, though both vectors keep their
    // full size.
    wav.ok = sf_readf_float(file, wav.floats.data(), wav.frames) == wav.frames && sf_seek(file, 0, SEEK_SET) == 0
        && sf_readf_short(file, wav.samples.data(), wav.frames) == wav.frames;
    sf_close(file);
    return wav;
}

Wav readWavHeader(const QString &path)
{
    Wav wav;
    SNDFILE *file = openForReading(path, wav);
    if (!file)
        return wav;
    // Here `ok` vouches for the header only. With no samples loaded, firstSound returns -1
    // whatever the file holds, and envelope must not be given this Wav because it indexes samples
    // by `frames`.
    wav.ok = true;
    sf_close(file);
    return wav;
}

std::int64_t firstSound(const Wav &wav, int threshold)
{
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        // Index over channels gives the frame: in stereo, sample 7 belongs to frame 3. Widening to
        // int lets -32768 have a magnitude.
        if (std::abs(int(wav.samples[i])) >= threshold)
            return std::int64_t(i) / wav.channels;
    }
    return -1;
}

std::vector<double> envelope(const Wav &wav, int frameMs, std::int64_t from)
{
    // Window edges at exact times, so that envelopes of different rates line up.
    std::vector<double> result;
    from = std::max<std::int64_t>(from, 0);
    for (std::int64_t k = 0;; ++k) {
        // Each edge is computed from k rather than by adding a rounded width, so rounding never
        // builds up. At 11025 Hz and 10 ms the edges are 0, 110, 220, 330 and 441: the fourth
        // window takes the extra frame.
        const std::int64_t start = from + k * wav.rate * frameMs / 1000;
        const std::int64_t end = from + (k + 1) * wav.rate * frameMs / 1000;
        // A last window that is not full is dropped. This is the loop's only exit, so rate and
        // frameMs must be positive.
        if (end > wav.frames)
            break;
        double sum = 0;
        for (std::int64_t i = start * wav.channels; i < end * wav.channels; ++i)
            sum += double(wav.samples[std::size_t(i)]) * wav.samples[std::size_t(i)];
        result.push_back(std::sqrt(sum / double((end - start) * wav.channels)));
    }
    return result;
}

double bestCorrelation(const std::vector<double> &a, const std::vector<double> &b, int maxShift)
{
    double best = -1;
    for (int shift = -maxShift; shift <= maxShift; ++shift) {
        std::vector<double> x, y;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Pairs a[i] with b[i + shift] and keeps only the overlap of the two.
            const std::int64_t j = std::int64_t(i) + shift;
            if (j >= 0 && j < std::int64_t(b.size())) {
                x.push_back(a[i]);
                y.push_back(b[std::size_t(j)]);
            }
        }
        // Too few pairs could correlate by chance. Two envelopes of 12 windows still count at
        // shift 2, with 10 pairs, but not at shift 3, with 9.
        if (x.size() < 10)
            continue;
        const double mx = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
        const double my = std::accumulate(y.begin(), y.end(), 0.0) / double(y.size());
        double sxy = 0, sxx = 0, syy = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
            syy += (y[i] - my) * (y[i] - my);
        }
        // A constant stretch has no variance and would divide by zero, so it is passed over. If no
        // shift qualifies, the result stays -1.
        if (sxx > 0 && syy > 0)
            best = std::max(best, sxy / std::sqrt(sxx * syy));
    }
    return best;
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
    // An empty range gives 0; the range itself must lie inside the samples, as nothing here checks
    // it.
    double worst = 0;
    for (std::int64_t f = from; f < to; ++f) {
        const double expected = amplitude * std::sin(2 * std::numbers::pi * frequency * double(f) / rate);
        worst = std::max(worst, std::abs(samples[std::size_t(f * channels + channel)] - expected));
    }
    return worst;
}

QStringList entries(const QString &folder)
{
    // Hidden and system entries are listed too, so that a leftover file with a dotted name is not
    // missed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace mediatest
