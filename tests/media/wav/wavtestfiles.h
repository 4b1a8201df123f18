#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace wavtest {

// A sound file written by the test with libsndfile; `sample(frame, channel)` gives
// each value in [-1, 1].
bool writeSoundFile(const QString &path, int format, int channels, int rate, std::int64_t frames,
                    const std::function<float(std::int64_t, int)> &sample);

struct SoundFile {
    bool ok = false;
    int format = 0;
    int channels = 0;
    int rate = 0;
    std::int64_t frames = 0;
    std::vector<float> samples;   // interleaved, as libsndfile scales them to float
    std::vector<short> pcm16;     // interleaved, the stored integers widened to 16 bits
};

SoundFile readSoundFile(const QString &path);

// Interleaved stereo float at `rate`: a sine of `frequency` Hz, of amplitude `left`
// on the left and `right` on the right.
std::vector<float> stereoSine(std::int64_t frames, int rate, double frequency, double left, double right);

// Largest difference between `samples` (channel `channel` of `channels`) and
// amplitude * sin(2 pi frequency n / rate) over frames [from, to).
double sineError(const std::vector<float> &samples, int channels, int channel, int rate, double frequency,
                 double amplitude, std::int64_t from, std::int64_t to);

// Names in a folder, without "." and "..".
QStringList entries(const QString &folder);

} // namespace wavtest
