#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace media {

// The level of a result, measured on its float samples before they are
// quantised: the sample peak, and the integrated loudness of EBU R128 by
// libebur128, the reference implementation.
class LevelMeter {
public:
    // The loudness is measured only when libebur128 takes the layout: see valid().
    LevelMeter(int channels, int sampleRate);
    ~LevelMeter();

    LevelMeter(const LevelMeter &) = delete;
    LevelMeter &operator=(const LevelMeter &) = delete;

    bool valid() const;
    // `frames` interleaved frames in [-1, 1] (or beyond, before clipping).
    void add(const float *samples, std::size_t frames);

    // The largest magnitude of a sample so far (1 is full scale).
    double peak() const { return m_peak; }
    // Integrated loudness in LUFS; none for silence or too short a sound.
    std::optional<double> loudness() const;

private:
    struct Loudness; // libebur128's state
    int m_channels;
    std::unique_ptr<Loudness> m_loudness;
    double m_peak = 0;
};

// What a result's level is set to: left as rendered, its peak at a level in
// dBFS, or its integrated loudness at a level in LUFS.
struct Normalization {
    enum class Kind { None, Peak, Loudness };
    Kind kind = Kind::None;
    double target = 0; // dBFS for Peak, LUFS for Loudness
};

inline constexpr double defaultPeakTarget = -1.0; // dBFS
inline constexpr double defaultLoudnessTarget = -16.0; // LUFS

struct Gain {
    double factor = 1.0;
    // Loudness only: the gain that reaches the target would have put the peak
    // above the peak limit (defaultPeakTarget); it was lowered to that limit.
    bool limited = false;
};

// One gain for a whole result of that peak and loudness. A silent result keeps
// a gain of 1.
Gain normalizationGain(const Normalization &normalization, double peak, std::optional<double> loudness);

// Decibels of full scale of a linear magnitude; -infinity for 0.
double toDbfs(double magnitude);

} // namespace media
