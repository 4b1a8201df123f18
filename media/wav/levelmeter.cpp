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
        m_loudness->state = ebur128_init(unsigned(channels), unsigned(sampleRate), EBUR128_MODE_I);
    // A mono result is heard on both sides, as the loudness of the two-channel
    // mix it comes from.
    if (m_loudness->state && channels == 1)
        ebur128_set_channel(m_loudness->state, 0, EBUR128_DUAL_MONO);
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
    if (m_loudness->state && ebur128_add_frames_float(m_loudness->state, samples, frames) != EBUR128_SUCCESS)
        ebur128_destroy(&m_loudness->state);
}

std::optional<double> LevelMeter::loudness() const
{
    double lufs = 0;
    if (!m_loudness->state || ebur128_loudness_global(m_loudness->state, &lufs) != EBUR128_SUCCESS
        || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

Gain normalizationGain(const Normalization &normalization, double peak, std::optional<double> loudness)
{
    if (peak <= 0)
        return {};
    const double peakLimit = std::pow(10.0, defaultPeakTarget / 20);
    switch (normalization.kind) {
    case Normalization::Kind::None:
        return {};
    case Normalization::Kind::Peak:
        return {std::pow(10.0, normalization.target / 20) / peak, false};
    case Normalization::Kind::Loudness: {
        if (!loudness)
            return {};
        const double gain = std::pow(10.0, (normalization.target - *loudness) / 20);
        if (gain * peak > peakLimit)
            return {peakLimit / peak, true};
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
