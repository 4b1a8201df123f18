#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace media {

// What a result's level measures: its largest sample, its true peak (between
// the samples too, as a converter to analogue or a lossy decoder rebuilds the
// wave) and its integrated loudness. Magnitudes are linear, 1 for full scale.
struct Levels {
    double peak = 0;
    double truePeak = 0; // never below peak
    std::optional<double> loudness; // LUFS; none for silence or too short a sound
};

// The level of a result, measured on its float samples before they are
// quantised: the sample peak, and the true peak and integrated loudness of
// ITU-R BS.1770 (EBU R128) by libebur128, the reference implementation. A
// mono result is one channel of weight 1, as BS.1770 counts it: a mono file at
// the level of each side of a stereo one measures 3 dB less.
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
    // The largest magnitude between samples too, from libebur128's 4x
    // oversampling (2x from 96 kHz); at least peak().
    double truePeak() const;
    // Integrated loudness in LUFS; none for silence or too short a sound.
    std::optional<double> loudness() const;
    Levels levels() const { return {m_peak, truePeak(), loudness()}; }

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
// The true peak a loudness-normalised result may reach, as EBU R128 asks.
inline constexpr double loudnessTruePeakLimit = -1.0; // dBTP

struct Gain {
    double factor = 1.0;
    // The gain that reaches the target was lowered: for loudness, it would
    // have put the true peak above loudnessTruePeakLimit; for a lossy result,
    // above the headroom its decoder needs (see unclippedGain()).
    bool limited = false;
};

// One gain for a whole result of those levels. A silent result keeps a gain
// of 1.
Gain normalizationGain(const Normalization &normalization, const Levels &levels);

// Decibels of full scale of a linear magnitude; -infinity for 0.
double toDbfs(double magnitude);

} // namespace media
