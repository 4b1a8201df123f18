/*
 * Writes sound files of several rates, layouts and sample types, opens them through
 * WavSource::open for a 44100 Hz engine and checks the interleaved stereo floats that come out. A
 * file already at that rate must match sample for sample; the others are measured against the sine
 * they were made from. In both, frames() and lengthMs() describe the file, while engineFrames()
 * counts what read() delivers. Input that is not sound gives a null source, but an empty WAV opens
 * and ends at once.
 */
#include "media/wav/wavsource.h"
#include "wavtestkit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

using media::WavSource;

namespace {

constexpr int EngineRate = 44100;

// Everything the source delivers, pulled in engine-sized blocks.
std::vector<float> readAll(WavSource &source, std::size_t block)
{
    std::vector<float> all;
    // read() counts frames, and each takes two floats.
    std::vector<float> buffer(2 * block);
    for (;;) {
        const std::size_t n = source.read(buffer.data(), block);
        all.insert(all.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(2 * n));
        // A short block marks the end, so read() must fill every earlier one. A length that is a
        // multiple of the block takes one more call, which returns 0.
        if (n < block)
            break;
    }
    return all;
}

TEST(WavSource, SameRateStereoComesOutUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stereo.wav");
    const std::int64_t frames = 3 * EngineRate + 500;
    // Whole 16 bit steps within full scale survive the file exactly. The sides differ, so a swap
    // shows: frame 1 is -29995 on the left and -29987 on the right.
    auto value = [](std::int64_t f, int c) { return float((f * (c ? 13 : 5)) % 60000 - 30000) / 32768; };
    ASSERT_TRUE(mediatest::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, EngineRate, frames, value));

    auto source = WavSource::open(path, EngineRate);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->frames(), frames);
    EXPECT_EQ(source->sampleRate(), EngineRate);
    // 132800 frames last 3011.3 ms, rounded down.
    EXPECT_EQ(source->lengthMs(), 3011);
    EXPECT_EQ(source->engineFrames(), frames);

    const std::vector<float> all = readAll(*source, 1000);
    const mediatest::Wav file = mediatest::readWav(path);
    ASSERT_TRUE(file.ok);
    EXPECT_TRUE(all == file.floats);
    float block[8];
    // Reading past the end goes on returning 0.
    EXPECT_EQ(source->read(block, 4), 0u);
}

struct ResampleCase {
    // The subtype alone; the test adds SF_FORMAT_WAV.
    int format;
    int channels;
    int rate;
};

class WavSourceResampled : public ::testing::TestWithParam<ResampleCase> {};

// Another rate and layout reaches the engine as stereo at its rate: the right
// length, both sides the same for mono, the sine's frequency and amplitude kept.
TEST_P(WavSourceResampled, DeliversStereoAtTheEngineRate)
{
    const ResampleCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("source.wav");
    // The 77 extra frames keep the length off a whole second, so rounding is tested too.
    const std::int64_t frames = 2 * c.rate + 77;
    const double frequency = 600;
    auto sine = [&](std::int64_t f, int channel) {
        // The right side has half the amplitude, which exposes swapped or mixed channels.
        return float((channel == 1 ? 0.25 : 0.5) * std::sin(2 * std::numbers::pi * frequency * double(f) / c.rate));
    };
    ASSERT_TRUE(mediatest::writeSoundFile(path, SF_FORMAT_WAV | c.format, c.channels, c.rate, frames, sine));

    auto source = WavSource::open(path, EngineRate);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->frames(), frames);
    EXPECT_EQ(source->lengthMs(), 2000 + 77 * 1000 / c.rate);
    // At 48000 Hz, 96077 frames become 88270.74, so 88271 are expected.
    const std::int64_t expected = std::llround(double(frames) * EngineRate / c.rate);
    EXPECT_EQ(source->engineFrames(), expected);

    const std::vector<float> all = readAll(*source, 512);
    ASSERT_EQ(all.size(), std::size_t(2 * expected));
    // libsndfile writes 8 bits at a full scale of 127 and reads them at 128: the
    // sine comes back 1/128 smaller, give or take half a step.
    const double tolerance = c.format == SF_FORMAT_PCM_U8 ? 0.01 : 0.001;
    // Leaves out 882 frames, 20 ms, at each end, where a resampler lacks neighbouring samples.
    const std::int64_t edge = EngineRate / 50;
    EXPECT_LT(mediatest::sineError(all, 2, 0, EngineRate, frequency, 0.5, edge, expected - edge), tolerance);
    // Mono must appear on the right at the full 0.5, not halved or silent.
    EXPECT_LT(
        mediatest::sineError(all, 2, 1, EngineRate, frequency, c.channels == 1 ? 0.5 : 0.25, edge, expected - edge),
        tolerance);
}

// The last case is already at the engine rate, so it tests mono to stereo without a rate change.
INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, WavSourceResampled,
                         ::testing::Values(ResampleCase{SF_FORMAT_PCM_U8, 1, 11025},
                                           ResampleCase{SF_FORMAT_PCM_16, 1, 22050},
                                           ResampleCase{SF_FORMAT_PCM_16, 2, 48000},
                                           ResampleCase{SF_FORMAT_FLOAT, 2, 32000},
                                           ResampleCase{SF_FORMAT_PCM_24, 1, EngineRate}));

TEST(WavSource, RefusesWhatIsNotSound)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("text.wav");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a sound at all\n");
    file.close();
    // Failure is reported by a null pointer, for unreadable content and for a missing file alike.
    EXPECT_EQ(WavSource::open(text, EngineRate), nullptr);
    EXPECT_EQ(WavSource::open(dir.filePath("missing.wav"), EngineRate), nullptr);
}

TEST(WavSource, EmptyFileHasNoLengthAndEndsAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.wav");
    ASSERT_TRUE(mediatest::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0,
                                          [](std::int64_t, int) { return 0.0f; }));
    auto source = WavSource::open(path, EngineRate);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->lengthMs(), 0);
    // Room for 64 stereo frames, although the file is mono.
    float block[2 * 64];
    EXPECT_EQ(source->read(block, 64), 0u);
}

} // namespace
