/*
 * Writes sound files into a temporary folder and checks what media::readWavTemplate makes of them:
 * channels, bits, rate and frame count for 8 and 16 bit WAV, an empty optional for other input.
 * The samples are silence throughout, since no test here looks at them. The last test needs no
 * files and pins the rounding of the frame and millisecond arithmetic with exact values.
 */
#include "media/wav/wavformat.h"
#include "wavtestkit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

using media::WavFormat;

namespace {

struct TemplateCase {
    int channels;
    int bits;
    int rate;
};

// The parameterised cases register as EachKind/TemplateFormat, so the plain TESTs below can use
// the same suite name without mixing fixtures.
class TemplateFormat : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateFormat, ReadsChannelsBitsRateAndLength)
{
    const TemplateCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("template.wav");
    // A case with bits other than 8 is written as 16 bit, so a new width needs its own subtype
    // here.
    const int subtype = c.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16;
    ASSERT_TRUE(mediatest::writeSoundFile(path, SF_FORMAT_WAV | subtype, c.channels, c.rate, 1234,
                                          [](std::int64_t, int) { return 0.0f; }));

    const auto info = media::readWavTemplate(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->format, (WavFormat{c.channels, c.bits, c.rate}));
    // Frames, not samples: the stereo cases hold 2468 samples and must still give 1234.
    EXPECT_EQ(info->frames, 1234);
}

// Covers the four pairings of mono or stereo with 8 or 16 bits.
INSTANTIATE_TEST_SUITE_P(EachKind, TemplateFormat,
                         ::testing::Values(TemplateCase{1, 8, 11025}, TemplateCase{1, 16, 22050},
                                           TemplateCase{2, 8, 32000}, TemplateCase{2, 16, 44100},
                                           TemplateCase{1, 16, 48000}, TemplateCase{2, 8, 48000}));

TEST(TemplateFormat, EmptyWavReadsAsZeroFrames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.wav");
    ASSERT_TRUE(mediatest::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, 0,
                                          [](std::int64_t, int) { return 0.0f; }));
    const auto info = media::readWavTemplate(path);
    // No frames is still a valid template, distinct from the empty optional of a refused file.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->frames, 0);
}

TEST(TemplateFormat, RefusesWhatIsNotAnEightOrSixteenBitWav)
{
    QTemporaryDir dir;
    auto silence = [](std::int64_t, int) { return 0.0f; };

    const QString text = dir.filePath("text.wav");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Starts with the RIFF tag, so neither the extension nor the first four bytes are enough to be
    // accepted.
    file.write("RIFF but not really a wave file, just text\n");
    file.close();

    const QString truncated = dir.filePath("truncated.wav");
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("RIFF", 4);
    cut.close();

    const QString aiff = dir.filePath("sound.aiff");
    // From here on the files are well formed, and each has one property that rules it out:
    // container, sample type, width or channel count.
    ASSERT_TRUE(mediatest::writeSoundFile(aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 100, silence));
    const QString float32 = dir.filePath("float.wav");
    ASSERT_TRUE(mediatest::writeSoundFile(float32, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 100, silence));
    const QString bits24 = dir.filePath("bits24.wav");
    ASSERT_TRUE(mediatest::writeSoundFile(bits24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 100, silence));
    const QString fourChannels = dir.filePath("quad.wav");
    ASSERT_TRUE(mediatest::writeSoundFile(fourChannels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 44100, 100, silence));

    for (const QString &path :
         {text, truncated, aiff, float32, bits24, fourChannels, dir.filePath("missing.wav"), dir.path()}) {
        EXPECT_FALSE(media::readWavTemplate(path).has_value()) << path.toStdString();
    }
}

TEST(FrameArithmetic, RoundsToNearestAndMsDown)
{
    EXPECT_EQ(media::convertFrameCount(44100, 44100, 48000), 48000);
    EXPECT_EQ(media::convertFrameCount(1, 44100, 48000), 1); // 1.088
    EXPECT_EQ(media::convertFrameCount(3, 44100, 11025), 1); // 0.75
    EXPECT_EQ(media::convertFrameCount(2, 44100, 11025), 1); // 0.5 rounds up
    EXPECT_EQ(media::convertFrameCount(1, 44100, 11025), 0); // 0.25
    // An hour at 48 kHz does not overflow.
    EXPECT_EQ(media::convertFrameCount(3600LL * 44100, 44100, 48000), 3600LL * 48000);
    // 22049 * 1000 / 22050 is 999.95, cut to 999; rounding to nearest would give 1000.
    EXPECT_EQ(media::framesToMs(22049, 22050), 999);
    EXPECT_EQ(media::framesToMs(22050, 22050), 1000);
    // The product with 1000 is 172,800,000,000, beyond 32 bits.
    EXPECT_EQ(media::framesToMs(3600LL * 48000, 48000), 3600000);
}

} // namespace
