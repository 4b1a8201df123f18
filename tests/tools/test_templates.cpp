// The build leaves twenty templates whose formats are the ones their names state.
#include "wavtestkit.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

namespace {

// One template and the format expected of it, written out by hand rather than worked out from the
// name. For "s1622.wav" that is two channels, 16 bits and 22050 Hz.
struct Expected {
    const char *name;
    int channels;
    int subtype;
    int rate;
};

class Template : public ::testing::TestWithParam<Expected> {};

TEST_P(Template, HasTheFormatItsNameStates)
{
    const Expected e = GetParam();
    const QString path = QStringLiteral(MIDIWAV_TEMPLATE_DIR "/") + QLatin1String(e.name);
    const mediatest::Wav wav = mediatest::readWavHeader(path);
    // Without a readable header the other fields mean nothing, so the test stops here and names
    // the file.
    ASSERT_TRUE(wav.ok) << path.toStdString();
    // The format word holds the container and the sample type together; the mask leaves the
    // container alone to compare.
    EXPECT_EQ(wav.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(wav.subFormat, e.subtype);
    EXPECT_EQ(wav.channels, e.channels);
    EXPECT_EQ(wav.rate, e.rate);
}

constexpr int U8 = SF_FORMAT_PCM_U8;
constexpr int S16 = SF_FORMAT_PCM_16;

// Two channel counts, two sample sizes and five rates make the twenty rows. A template added to
// the generator needs a row here, or it goes untested.
INSTANTIATE_TEST_SUITE_P(All, Template,
                         ::testing::Values(Expected{"m811.wav", 1, U8, 11025}, Expected{"m822.wav", 1, U8, 22050},
                                           Expected{"m832.wav", 1, U8, 32000}, Expected{"m844.wav", 1, U8, 44100},
                                           Expected{"m848.wav", 1, U8, 48000}, Expected{"m1611.wav", 1, S16, 11025},
                                           Expected{"m1622.wav", 1, S16, 22050}, Expected{"m1632.wav", 1, S16, 32000},
                                           Expected{"m1644.wav", 1, S16, 44100}, Expected{"m1648.wav", 1, S16, 48000},
                                           Expected{"s811.wav", 2, U8, 11025}, Expected{"s822.wav", 2, U8, 22050},
                                           Expected{"s832.wav", 2, U8, 32000}, Expected{"s844.wav", 2, U8, 44100},
                                           Expected{"s848.wav", 2, U8, 48000}, Expected{"s1611.wav", 2, S16, 11025},
                                           Expected{"s1622.wav", 2, S16, 22050}, Expected{"s1632.wav", 2, S16, 32000},
                                           Expected{"s1644.wav", 2, S16, 44100}, Expected{"s1648.wav", 2, S16, 48000}),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // four characters of ".wav" are cut off: "m811.wav" becomes "m811".
                             return std::string(info.param.name).substr(0, std::string(info.param.name).size() - 4);
                         });

} // namespace
