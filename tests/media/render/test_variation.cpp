// What a seed draws for a file, and how the tempo factor changes the frames read.
#include "media/render/variation.h"
#include "media/synth/midisequence.h"
#include "tests/midi/midifilebuilder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <set>

using media::DrawRange;
using media::MidiSequence;
using media::Variation;
using media::VariationDraw;

namespace {

QByteArray hashOf(int n)
{
    return QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256).toHex();
}

} // namespace

// A draw depends on the seed and the file's hash alone, each value on its own
// stream: asking for more values changes none of the others.
TEST(VariationDraw, DependsOnTheSeedAndTheHashAlone)
{
    VariationDraw draw;
    draw.seed = 2027;
    draw.transpose = DrawRange<int>{-5, 5};
    draw.tempo = DrawRange<double>{0.9, 1.1};
    const Variation first = media::drawVariation({}, draw, hashOf(1));
    EXPECT_EQ(media::drawVariation({}, draw, hashOf(1)), first);
    // The hash in capitals is the same hash.
    EXPECT_EQ(media::drawVariation({}, draw, hashOf(1).toUpper()), first);

    VariationDraw more = draw;
    more.reverb = DrawRange<double>{0, 1};
    more.programFamily = true;
    const Variation widened = media::drawVariation({}, more, hashOf(1));
    EXPECT_EQ(widened.transpose, first.transpose);
    EXPECT_EQ(widened.tempo, first.tempo);

    // Other seeds and other files draw otherwise, over many of them.
    std::set<std::pair<int, double>> seen;
    for (int n = 0; n < 64; ++n) {
        VariationDraw other = draw;
        other.seed = std::uint64_t(n);
        const Variation v = media::drawVariation({}, other, hashOf(1));
        seen.insert({v.transpose, v.tempo});
        const Variation w = media::drawVariation({}, draw, hashOf(n + 2));
        seen.insert({w.transpose, w.tempo});
    }
    EXPECT_GT(seen.size(), 100u);
}

// Every value drawn lies in its range, both ends reached for whole numbers,
// reals to the thousandth; what is not drawn keeps the fixed value.
TEST(VariationDraw, StaysInItsRanges)
{
    VariationDraw draw;
    draw.transpose = DrawRange<int>{-2, 2};
    draw.tempo = DrawRange<double>{0.25, 0.3};
    draw.reverb = DrawRange<double>{0.5, 0.5};
    draw.programFamily = true;
    draw.soundFont = true;
    draw.soundFontCount = 3;
    Variation fixed;
    fixed.chorus = media::EffectLevel{media::EffectLevel::Kind::Off, 0};
    std::set<int> transposes, soundFonts, shifts;
    for (int n = 0; n < 400; ++n) {
        const Variation v = media::drawVariation(fixed, draw, hashOf(n));
        transposes.insert(v.transpose);
        soundFonts.insert(v.soundFont);
        shifts.insert(v.familyShift.begin(), v.familyShift.end());
        EXPECT_GE(v.tempo, 0.25);
        EXPECT_LE(v.tempo, 0.3);
        EXPECT_DOUBLE_EQ(v.tempo, std::round(v.tempo * 1000) / 1000);
        EXPECT_EQ(v.reverb, (media::EffectLevel{media::EffectLevel::Kind::Level, 0.5}));
        EXPECT_EQ(v.chorus, fixed.chorus);
        EXPECT_TRUE(v.programFamily);
    }
    EXPECT_EQ(transposes, (std::set<int>{-2, -1, 0, 1, 2}));
    EXPECT_EQ(soundFonts, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(shifts, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// With a tempo factor every frame and the length are divided by it; the 60
// minutes are judged on that length.
TEST(Tempo, ScalesEveryFrameAndTheLength)
{
    using namespace miditest;
    // 500 ticks a quarter at 120 bpm: a tick is a millisecond; a tempo
    // change to 60 bpm at 1 s.
    const Bytes bytes = smf(0, 500,
                            {Track()
                                 .event(0, {0x90, 60, 100})
                                 .meta(1000, 0x51, Bytes{0x0F, 0x42, 0x40})
                                 .event(0, {0x80, 60, 0})
                                 .event(500, {0x90, 62, 100})
                                 .event(500, {0x80, 62, 0})
                                 .meta(0, 0x2F, {})});
    const auto plain = MidiSequence::fromBytes(bytes, 44100);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->lengthMs, 3000);
    const struct {
        double tempo;
        std::int64_t lengthMs;
    } cases[] = {{2, 1500}, {0.25, 12000}, {1.1, 2727}, {1, 3000}};
    for (const auto &c : cases) {
        const auto played = MidiSequence::fromBytes(bytes, 44100, c.tempo);
        ASSERT_TRUE(played);
        EXPECT_EQ(played->lengthMs, c.lengthMs) << c.tempo;
        EXPECT_EQ(played->lengthFrames, std::llround(double(plain->lengthFrames) / c.tempo)) << c.tempo;
        ASSERT_EQ(played->messages.size(), plain->messages.size());
        for (std::size_t i = 0; i < plain->messages.size(); ++i)
            EXPECT_EQ(played->messages[i].frame, std::llround(double(plain->messages[i].frame) / c.tempo));
    }
}
