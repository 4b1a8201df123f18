#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// The WAV files of the tests and benchmarks, written and read back with
// libsndfile, and what the tests measure in them.
namespace mediatest {

// Writes a sound file of `format` (SF_FORMAT_WAV | SF_FORMAT_PCM_16...);
// `sample(frame, channel)` gives each value in [-1, 1].
bool writeSoundFile(const QString &path, int format, int channels, int rate, std::int64_t frames,
                    const std::function<float(std::int64_t, int)> &sample);
// Writes a silent WAV file of 8-bit unsigned or 16-bit signed PCM.
bool writeWav(const QString &path, int channels, int bits, int rate, std::int64_t frames);
// Writes a 16-bit stereo WAV file holding a 440 Hz tone.
bool writeToneWav(const QString &path, int rate, std::int64_t frames);

struct Wav {
    bool ok = false;
    int format = 0; // SF_FORMAT_WAV | SF_FORMAT_PCM_16...
    int subFormat = 0; // SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16...
    int channels = 0;
    int rate = 0;
    std::int64_t frames = 0;
    std::vector<short> samples; // interleaved, the stored integers widened to 16 bits (8 bits times 256)
    std::vector<float> floats; // interleaved, as libsndfile scales them to [-1, 1]
};
// The whole file.
Wav readWav(const QString &path);
// Its format and length only, the samples left unread.
Wav readWavHeader(const QString &path);

// First frame where any channel's magnitude reaches `threshold` (16-bit steps), or -1.
std::int64_t firstSound(const Wav &wav, int threshold = 64);

// Loudness envelope: RMS of each `frameMs` window from frame `from` on, all
// channels together.
std::vector<double> envelope(const Wav &wav, int frameMs = 10, std::int64_t from = 0);
// Largest Pearson correlation of the two envelopes over shifts of up to `maxShift` windows.
double bestCorrelation(const std::vector<double> &a, const std::vector<double> &b, int maxShift);

// Interleaved stereo float at `rate`: a sine of `frequency` Hz, of amplitude `left`
// on the left and `right` on the right.
std::vector<float> stereoSine(std::int64_t frames, int rate, double frequency, double left, double right);

// Largest difference between `samples` (channel `channel` of `channels`) and
// amplitude * sin(2 pi frequency n / rate) over frames [from, to).
double sineError(const std::vector<float> &samples, int channels, int channel, int rate, double frequency,
                 double amplitude, std::int64_t from, std::int64_t to);

// Names in a folder, without "." and "..": what a save leaves beside its result.
QStringList entries(const QString &folder);

} // namespace mediatest
