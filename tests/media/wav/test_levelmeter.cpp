#include "media/wav/levelmeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using media::Gain;
using media::LevelMeter;
using media::Normalization;

namespace {

std::vector<float> sine(int channels, int rate, double seconds, double dbfs)
{
    const double amplitude = std::pow(10.0, dbfs / 20);
    const auto frames = std::size_t(rate * seconds);
    std::vector<float> data(frames * std::size_t(channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[f * std::size_t(channels) + std::size_t(c)] =
                float(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * double(f) / rate));
    return data;
}

// EBU Tech 3341's first case: a 1 kHz stereo sine at -23 dBFS is -23 LUFS; its
// peak is its amplitude. Mono counts as heard on both sides.
TEST(LevelMeter, MeasuresTheReferenceSine)
{
    for (const int channels : {2, 1}) {
        for (const int rate : {44100, 48000}) {
            SCOPED_TRACE(testing::Message() << channels << " channels at " << rate);
            LevelMeter meter(channels, rate);
            ASSERT_TRUE(meter.valid());
            const std::vector<float> data = sine(channels, rate, 20, -23);
            // In uneven blocks, as a renderer gives them.
            for (std::size_t at = 0; at < data.size() / std::size_t(channels);) {
                const std::size_t n = std::min<std::size_t>(777, data.size() / std::size_t(channels) - at);
                meter.add(data.data() + at * std::size_t(channels), n);
                at += n;
            }
            ASSERT_TRUE(meter.loudness().has_value());
            EXPECT_NEAR(*meter.loudness(), -23.0, 0.1);
            EXPECT_NEAR(media::toDbfs(meter.peak()), -23.0, 0.01);
        }
    }
    LevelMeter silent(2, 44100);
    const std::vector<float> zeros(2 * 44100, 0.0f);
    silent.add(zeros.data(), 44100);
    EXPECT_FALSE(silent.loudness().has_value());
    EXPECT_EQ(silent.peak(), 0.0);
}

TEST(LevelMeter, OneGainForAWholeResult)
{
    const auto db = [](double dB) { return std::pow(10.0, dB / 20); };
    const struct {
        const char *name;
        Normalization normalization;
        double peak;
        std::optional<double> loudness;
        Gain expected;
    } cases[] = {
        {"left as rendered", {}, 0.5, -20.0, {1.0, false}},
        {"peak at -1 dBFS", {Normalization::Kind::Peak, -1}, 0.5, -20.0, {db(-1) / 0.5, false}},
        {"peak lowered", {Normalization::Kind::Peak, -6}, 1.5, -20.0, {db(-6) / 1.5, false}},
        {"loudness raised", {Normalization::Kind::Loudness, -16}, db(-23), -23.0, {db(7), false}},
        {"loudness limited by the peak", {Normalization::Kind::Loudness, -16}, 0.9, -30.0, {db(-1) / 0.9, true}},
        {"silence stays", {Normalization::Kind::Loudness, -16}, 0.0, std::nullopt, {1.0, false}},
        {"silence at peak stays", {Normalization::Kind::Peak, -1}, 0.0, std::nullopt, {1.0, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Gain gain = media::normalizationGain(c.normalization, c.peak, c.loudness);
        EXPECT_NEAR(gain.factor, c.expected.factor, 1e-9);
        EXPECT_EQ(gain.limited, c.expected.limited);
    }
}

} // namespace
