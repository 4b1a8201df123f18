// What a variation changes of a sequence, and what a seed draws for a file.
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

MidiSequence::Message channelMessage(std::int64_t frame, std::uint8_t status, std::uint8_t data1,
                                     std::uint8_t data2 = 0)
{
    MidiSequence::Message m;
    m.frame = frame;
    m.status = status;
    m.data1 = data1;
    m.data2 = data2;
    return m;
}

void addSysex(MidiSequence &sequence, std::int64_t frame, const std::vector<std::uint8_t> &bytes)
{
    MidiSequence::Message m;
    m.frame = frame;
    m.status = 0xF0;
    m.sysexOffset = std::uint32_t(sequence.sysex.size());
    m.sysexSize = std::uint32_t(bytes.size());
    sequence.sysex.insert(sequence.sysex.end(), bytes.begin(), bytes.end());
    sequence.messages.push_back(m);
}

// The (status, key) of every note-on of the sequence, in order.
std::vector<std::pair<int, int>> notesOn(const MidiSequence &sequence)
{
    std::vector<std::pair<int, int>> notes;
    for (const MidiSequence::Message &m : sequence.messages)
        if ((m.status & 0xF0) == 0x90 && m.data2 > 0)
            notes.emplace_back(m.status, m.data1);
    return notes;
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

// Melodic notes move, with their note-offs and pressure; the 10th channel and
// a channel a GS rhythm part makes a drum one stay, until a reset; a note moved
// off the keyboard is left out with its note-off; a note struck before its
// channel became a drum one ends where it sounds.
TEST(Transposition, MovesMelodicNotesOnly)
{
    MidiSequence sequence;
    auto &m = sequence.messages;
    m.push_back(channelMessage(0, 0x90, 60, 100)); // channel 1
    m.push_back(channelMessage(0, 0x99, 36, 100)); // channel 10
    m.push_back(channelMessage(0, 0x92, 125, 100)); // channel 3, moved off the keyboard
    m.push_back(channelMessage(0, 0x93, 50, 100)); // channel 4, struck while melodic
    // GS: part 4 (channel 4) for rhythm, checksum included.
    addSysex(sequence, 10, {0x41, 0x00, 0x42, 0x12, 0x40, 0x14, 0x15, 0x01, 0x16});
    m.push_back(channelMessage(20, 0x83, 50, 0)); // its note-off, now on a drum channel
    m.push_back(channelMessage(20, 0x93, 38, 100)); // a drum note
    m.push_back(channelMessage(20, 0xA0, 60, 40)); // pressure on channel 1's note
    m.push_back(channelMessage(30, 0x90, 60, 0)); // its note-off as a note-on of velocity 0
    m.push_back(channelMessage(30, 0x82, 125, 0));
    addSysex(sequence, 40, {0x7E, 0x7F, 0x09, 0x01}); // GM on: channel 4 melodic again
    m.push_back(channelMessage(50, 0x93, 38, 100));

    MidiSequence moved = sequence;
    Variation up;
    up.transpose = 5;
    media::applyVariation(moved, up);
    EXPECT_EQ(notesOn(moved),
              (std::vector<std::pair<int, int>>{{0x90, 65}, {0x99, 36}, {0x93, 55}, {0x93, 38}, {0x93, 43}}));
    std::vector<std::pair<int, int>> others;
    for (const MidiSequence::Message &message : moved.messages)
        if ((message.status & 0xF0) == 0x80 || (message.status & 0xF0) == 0xA0
            || ((message.status & 0xF0) == 0x90 && message.data2 == 0))
            others.emplace_back(message.status, message.data1);
    EXPECT_EQ(others, (std::vector<std::pair<int, int>>{{0x83, 55}, {0xA0, 65}, {0x90, 65}}));
    EXPECT_EQ(moved.messages.size(), sequence.messages.size() - 2);

    // No change asked: the very same messages.
    MidiSequence same = sequence;
    media::applyVariation(same, Variation{});
    EXPECT_EQ(notesOn(same), notesOn(sequence));
    EXPECT_EQ(same.messages.size(), sequence.messages.size());
}

// Which channels are drums, as FluidSynth 2.3 decides with its default
// settings: each row's messages, then a note on a channel, moved or not.
TEST(Transposition, FollowsFluidSynthsDrumChannels)
{
    using Bytes = std::vector<std::uint8_t>;
    // A GS "use for rhythm part" of `part` with `value`, for `device`, its
    // checksum right unless told.
    const auto rhythm = [](int part, int value, int device = 0x00, bool summed = true) {
        Bytes message{0x41, std::uint8_t(device),      0x42, 0x12,
                      0x40, std::uint8_t(0x10 | part), 0x15, std::uint8_t(value)};
        const int sum = 0x40 + (0x10 | part) + 0x15 + value;
        message.push_back(std::uint8_t(((128 - sum % 128) % 128 + (summed ? 0 : 1)) % 128));
        return message;
    };
    const Bytes gmOn{0x7E, 0x7F, 0x09, 0x01};
    const Bytes gm2On{0x7E, 0x00, 0x09, 0x03};
    const Bytes gsReset{0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
    const Bytes xgOn{0x43, 0x7F, 0x4C, 0x00, 0x00, 0x7E, 0x00};
    const Bytes xgOnDevice16{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
    const Bytes bank127{0xB3, 0, 127};
    const Bytes bank0{0xB3, 0, 0};
    const struct {
        const char *name;
        std::vector<Bytes> before; // channel messages have a status, system exclusive none
        std::uint8_t note; // a note-on status
        bool moved;
    } cases[] = {
        {"the 4th channel", {}, 0x93, true},
        {"the 10th channel", {}, 0x99, false},
        {"a rhythm part", {rhythm(4, 1)}, 0x93, false},
        {"a rhythm part, map 2, to every device", {rhythm(4, 2, 0x7F)}, 0x93, false},
        {"a rhythm part for device 16", {rhythm(4, 1, 0x10)}, 0x93, true},
        {"a rhythm part summed wrong", {rhythm(4, 1, 0x00, false)}, 0x93, true},
        {"a rhythm part of value 3", {rhythm(4, 3)}, 0x93, true},
        {"the 10th channel's part melodic", {rhythm(0, 0)}, 0x99, true},
        {"the 11th channel's part", {rhythm(0xA, 1)}, 0x9A, false},
        {"a rhythm part, then GM on", {rhythm(4, 1), gmOn}, 0x93, true},
        {"GM on, then a rhythm part", {gmOn, rhythm(4, 1)}, 0x93, true},
        {"GM2 on, then a rhythm part", {gm2On, rhythm(4, 1)}, 0x93, true},
        {"GM on, a GS reset, a rhythm part", {gmOn, gsReset, rhythm(4, 1)}, 0x93, false},
        {"a bank of drums in GS", {bank127}, 0x93, true},
        {"XG on, a bank of drums", {xgOn, bank127}, 0x93, false},
        {"XG on, a bank of drums, then another", {xgOn, bank127, bank0}, 0x93, true},
        {"XG on, the 10th channel's bank 0", {xgOn, Bytes{0xB9, 0, 0}}, 0x99, false},
        {"XG on for device 16, a bank of drums", {xgOnDevice16, bank127}, 0x93, true},
        {"XG on, then a rhythm part", {xgOn, rhythm(4, 1)}, 0x93, true},
        {"a bank of drums in XG, then GM on", {xgOn, bank127, gmOn}, 0x93, true},
    };
    for (const auto &c : cases) {
        MidiSequence sequence;
        for (const Bytes &message : c.before) {
            if (message.front() >= 0x80)
                sequence.messages.push_back(channelMessage(0, message[0], message[1], message[2]));
            else
                addSysex(sequence, 0, message);
        }
        sequence.messages.push_back(channelMessage(1, c.note, 60, 100));
        Variation up;
        up.transpose = 2;
        media::applyVariation(sequence, up);
        EXPECT_EQ(sequence.messages.back().data1, c.moved ? 62 : 60) << c.name;
    }
}

// A melodic program goes to the program its family's shift gives, wrapping
// round within the family; the drum channel's program stays.
TEST(ProgramFamily, StaysWithinTheFamily)
{
    Variation variation;
    variation.programFamily = true;
    variation.familyShift[0] = 3; // pianos
    variation.familyShift[5] = 7; // strings' ensembles, 40 to 47
    variation.familyShift[15] = 1; // sound effects
    const struct {
        std::uint8_t status;
        std::uint8_t program;
        std::uint8_t played;
    } cases[] = {
        {0xC0, 0, 3},   {0xC1, 6, 1},     {0xC2, 40, 47},
        {0xC3, 41, 40}, {0xC4, 127, 120}, {0xC5, 16, 16}, // no shift for organs
        {0xC9, 0, 0}, // the drum channel's kit
    };
    for (const auto &c : cases) {
        MidiSequence sequence;
        sequence.messages.push_back(channelMessage(0, c.status, c.program));
        media::applyVariation(sequence, variation);
        EXPECT_EQ(sequence.messages[0].data1, c.played) << int(c.status) << " " << int(c.program);
    }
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
