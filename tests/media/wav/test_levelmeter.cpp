#include "media/wav/levelmeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using media::Gain;
using media::LevelMeter;
using media::Normalization;

namespace {

// A sine of `frequency` Hz and amplitude `dbfs`, starting at `phase`, the same
// on every channel.
std::vector<float> sine(int channels, int rate, double seconds, double dbfs, double frequency = 1000.0,
                        double phase = 0)
{
    const double amplitude = std::pow(10.0, dbfs / 20);
    const auto frames = std::size_t(rate * seconds);
    std::vector<float> data(frames * std::size_t(channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[f * std::size_t(channels) + std::size_t(c)] =
                float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(f) / rate + phase));
    return data;
}

// In uneven blocks, as a renderer gives them.
void addInBlocks(LevelMeter &meter, const std::vector<float> &data, int channels)
{
    const std::size_t frames = data.size() / std::size_t(channels);
    for (std::size_t at = 0; at < frames;) {
        const std::size_t n = std::min<std::size_t>(777, frames - at);
        meter.add(data.data() + at * std::size_t(channels), n);
        at += n;
    }
}

// The gain in dB of ITU-R BS.1770's K-weighting at `frequency` Hz: its two
// biquads as the recommendation gives them for 48 kHz, evaluated on the unit
// circle.
double kWeightingDb(double frequency)
{
    using C = std::complex<double>;
    const C z = std::polar(1.0, -2 * std::numbers::pi * frequency / 48000); // z^-1
    const auto biquad = [z](double b0, double b1, double b2, double a1, double a2) {
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    };
    const C shelf = biquad(1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585);
    const C highPass = biquad(1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
    return 20 * std::log10(std::abs(shelf * highPass));
}

// BS.1770's loudness by hand: -0.691 + 10 log10 of the sum over channels of
// each one's weight (1 for left, right and centre) times its mean square
// after K-weighting, a sine's being half its amplitude squared. So EBU Tech
// 3341's stereo 1 kHz sine at -23 dBFS is -23 LUFS, and one channel of it
// alone 3 dB less, as ffmpeg's ebur128 and pyloudnorm measure it.
TEST(LevelMeter, MeasuresLoudnessAsBs1770Does)
{
    for (const int channels : {2, 1}) {
        const double byHand = -0.691 + 10 * std::log10(channels * std::pow(10.0, -20.0 / 10) / 2) + kWeightingDb(1000);
        for (const int rate : {48000, 44100}) {
            SCOPED_TRACE(testing::Message() << channels << " channels at " << rate);
            LevelMeter meter(channels, rate);
            ASSERT_TRUE(meter.valid());
            addInBlocks(meter, sine(channels, rate, 20, -20), channels);
            ASSERT_TRUE(meter.loudness().has_value());
            EXPECT_NEAR(*meter.loudness(), byHand, 0.05);
            EXPECT_NEAR(media::toDbfs(meter.peak()), -20.0, 0.01);
        }
    }
    EXPECT_NEAR(-0.691 + 10 * std::log10(2 * std::pow(10.0, -23.0 / 10) / 2) + kWeightingDb(1000), -23.0, 0.05);
    LevelMeter silent(2, 44100);
    const std::vector<float> zeros(2 * 44100, 0.0f);
    silent.add(zeros.data(), 44100);
    EXPECT_FALSE(silent.loudness().has_value());
    EXPECT_EQ(silent.peak(), 0.0);
}

// A sine at a quarter of the rate, sampled 45 degrees off its crests: every
// sample is at 0.707 of its amplitude, 3 dB under the wave's true peak.
TEST(LevelMeter, MeasuresTheTruePeakBetweenSamples)
{
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        LevelMeter meter(channels, 44100);
        addInBlocks(meter, sine(channels, 44100, 2, -0.5, 44100 / 4.0, std::numbers::pi / 4), channels);
        EXPECT_NEAR(media::toDbfs(meter.peak()), -0.5 - 3.01, 0.01);
        EXPECT_NEAR(media::toDbfs(meter.truePeak()), -0.5, 0.2);

        // Made 1 dB louder, its samples would stay under -1 dBFS; its true
        // peak would not: the gain is lowered to keep that at -1 dBTP.
        const media::Levels levels = meter.levels();
        ASSERT_TRUE(levels.loudness.has_value());
        const Normalization louder{Normalization::Kind::Loudness, *levels.loudness + 1};
        const double wanted = std::pow(10.0, 1.0 / 20);
        ASSERT_LT(media::toDbfs(wanted * levels.peak), -1.0);
        ASSERT_GT(media::toDbfs(wanted * levels.truePeak), -1.0);
        const Gain gain = media::normalizationGain(louder, levels);
        EXPECT_TRUE(gain.limited);
        EXPECT_NEAR(media::toDbfs(gain.factor * levels.truePeak), media::loudnessTruePeakLimit, 1e-9);
    }
}

TEST(LevelMeter, OneGainForAWholeResult)
{
    const auto db = [](double dB) { return std::pow(10.0, dB / 20); };
    const struct {
        const char *name;
        Normalization normalization;
        media::Levels levels;
        Gain expected;
    } cases[] = {
        {"left as rendered", {}, {0.5, 0.5, -20.0}, {1.0, false}},
        {"peak at -1 dBFS", {Normalization::Kind::Peak, -1}, {0.5, 0.6, -20.0}, {db(-1) / 0.5, false}},
        {"peak lowered", {Normalization::Kind::Peak, -6}, {1.5, 1.6, -20.0}, {db(-6) / 1.5, false}},
        {"loudness raised", {Normalization::Kind::Loudness, -16}, {db(-23), db(-23), -23.0}, {db(7), false}},
        {"loudness limited by the peak", {Normalization::Kind::Loudness, -16}, {0.9, 0.9, -30.0}, {db(-1) / 0.9, true}},
        // Samples 2 dB under the limit once raised, the wave between them 1 dB over.
        {"loudness limited by the true peak",
         {Normalization::Kind::Loudness, -16},
         {db(-9), db(-6), -22.0},
         {db(-1) / db(-6), true}},
        {"loudness under the true peak limit",
         {Normalization::Kind::Loudness, -16},
         {db(-9), db(-8), -22.0},
         {db(6), false}},
        {"silence stays", {Normalization::Kind::Loudness, -16}, {0.0, 0.0, std::nullopt}, {1.0, false}},
        {"silence at peak stays", {Normalization::Kind::Peak, -1}, {0.0, 0.0, std::nullopt}, {1.0, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Gain gain = media::normalizationGain(c.normalization, c.levels);
        EXPECT_NEAR(gain.factor, c.expected.factor, 1e-9);
        EXPECT_EQ(gain.limited, c.expected.limited);
    }
}

} // namespace
