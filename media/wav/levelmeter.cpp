/*
 * Tracks the sample peak itself and feeds the same blocks to libebur128 for true peak and
 * loudness, then turns the resulting levels into one linear gain. Without a libebur128 state the
 * meter still works: the true peak falls back to the sample peak and there is no loudness.
 */
#include "media/wav/levelmeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

struct LevelMeter::Loudness {
    ebur128_state *state = nullptr;
    ~Loudness()
    {
        if (state)
            ebur128_destroy(&state);
    }
};

LevelMeter::LevelMeter(int channels, int sampleRate)
    : m_channels(channels)
    , m_loudness(std::make_unique<Loudness>())
{
    if (channels > 0 && sampleRate > 0)
        m_loudness->state =
            ebur128_init(unsigned(channels), unsigned(sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    // BS.1770 sums the channels' power, each of weight 1 but the surround
    // ones: a mono stream is its centre channel. (libebur128's dual mono,
    // counted twice, is a player's view of a mono file heard on two
    // speakers, which other meters do not share.)
    if (m_loudness->state && channels == 1)
        ebur128_set_channel(m_loudness->state, 0, EBUR128_CENTER);
}

LevelMeter::~LevelMeter() = default;

bool LevelMeter::valid() const
{
    return m_loudness->state != nullptr;
}

void LevelMeter::add(const float *samples, std::size_t frames)
{
    const std::size_t count = frames * std::size_t(m_channels);
    for (std::size_t i = 0; i < count; ++i)
        m_peak = std::max(m_peak, double(std::abs(samples[i])));
    // ebur128_destroy() also nulls the pointer, so after one failed block valid() turns false and
    // later blocks update the sample peak alone.
    if (m_loudness->state && ebur128_add_frames_float(m_loudness->state, samples, frames) != EBUR128_SUCCESS)
        ebur128_destroy(&m_loudness->state);
}

double LevelMeter::truePeak() const
{
    double truePeak = m_peak;
    for (int c = 0; m_loudness->state && c < m_channels; ++c) {
        double channelPeak = 0;
        if (ebur128_true_peak(m_loudness->state, unsigned(c), &channelPeak) == EBUR128_SUCCESS)
            truePeak = std::max(truePeak, channelPeak);
    }
    return truePeak;
}

std::optional<double> LevelMeter::loudness() const
{
    double lufs = 0;
    // Silence, or nothing above the gate, succeeds with minus infinity, which no gain could be
    // computed from.
    if (!m_loudness->state || ebur128_loudness_global(m_loudness->state, &lufs) != EBUR128_SUCCESS
        || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

Gain normalizationGain(const Normalization &normalization, const Levels &levels)
{
    // Keeps the divisions below from a zero peak.
    if (levels.peak <= 0)
        return {};
    switch (normalization.kind) {
    case Normalization::Kind::None:
        return {};
    case Normalization::Kind::Peak:
        // A target of -20 dBFS is 0.1; with a peak of 0.5 the factor is 0.2.
        return {std::pow(10.0, normalization.target / 20) / levels.peak, false};
    case Normalization::Kind::Loudness: {
        if (!levels.loudness)
            return {};
        // From -22 to -16 LUFS is 6 dB, a factor of about 1.995. With a true peak of 0.8 that
        // would reach 1.596, above the limit of 0.891, so the factor becomes 0.891 / 0.8, about
        // 1.114, and the result ends up quieter than the target.
        const double gain = std::pow(10.0, (normalization.target - *levels.loudness) / 20);
        const double truePeakLimit = std::pow(10.0, loudnessTruePeakLimit / 20);
        const double truePeak = std::max(levels.truePeak, levels.peak);
        if (gain * truePeak > truePeakLimit)
            return {truePeakLimit / truePeak, true};
        return {gain, false};
    }
    }
    return {};
}

double toDbfs(double magnitude)
{
    return magnitude > 0 ? 20 * std::log10(magnitude) : -std::numeric_limits<double>::infinity();
}

} // namespace media
