// The system-exclusive messages the player carries out itself, the standard
// they declare a file for, each carried out on the port it was sent on, and
// the notes moved on the channels they leave melodic.
#include "mediatestkit.h"

#include "media/synth/midisequence.h"
#include "media/synth/midistandard.h"
#include "media/synth/notemover.h"
#include "media/synth/sequencesender.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthesizer.h"
#include "tests/midi/midifilebuilder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace {

using media::MidiStandard;
using media::SysexMeaning;
using Kind = SysexMeaning::Kind;

TEST(SysexMeaning, ResetsAndRhythmPartsAreKnownByTheirBytes)
{
    const struct {
        const char *name;
        std::vector<std::uint8_t> bytes; // without F0 and F7
        Kind kind;
        MidiStandard standard;
        int channel;
        bool drums;
    } cases[] = {
        {"GM System On", {0x7E, 0x7F, 0x09, 0x01}, Kind::Reset, MidiStandard::Gm, -1, false},
        {"GM2 System On", {0x7E, 0x7F, 0x09, 0x03}, Kind::Reset, MidiStandard::Gm, -1, false},
        {"GM for device 0", {0x7E, 0x00, 0x09, 0x01}, Kind::Reset, MidiStandard::Gm, -1, false},
        {"GM for another device", {0x7E, 0x10, 0x09, 0x01}, Kind::Other, MidiStandard::None, -1, false},
        {"GM System Off", {0x7E, 0x7F, 0x09, 0x02}, Kind::Other, MidiStandard::None, -1, false},
        {"GS Reset", {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}, Kind::Reset, MidiStandard::Gs, -1, false},
        {"GS Reset, another device",
         {0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41},
         Kind::Reset,
         MidiStandard::Gs,
         -1,
         false},
        {"GS Reset, wrong checksum",
         {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x42},
         Kind::Other,
         MidiStandard::None,
         -1,
         false},
        {"System Mode Set",
         {0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x00},
         Kind::Reset,
         MidiStandard::Gs,
         -1,
         false},
        {"XG System On", {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}, Kind::Reset, MidiStandard::Xg, -1, false},
        {"XG System On, device 3",
         {0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00},
         Kind::Reset,
         MidiStandard::Xg,
         -1,
         false},
        {"XG parameter", {0x43, 0x10, 0x4C, 0x08, 0x00, 0x07, 0x02}, Kind::Other, MidiStandard::None, -1, false},
        // GS parts: blocks 1 to 9 are parts 1 to 9, block 0 part 10, A to F 11 to 16.
        {"rhythm part 11",
         {0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x02, 0x0F},
         Kind::RhythmPart,
         MidiStandard::None,
         10,
         true},
        {"rhythm part 1",
         {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x19},
         Kind::RhythmPart,
         MidiStandard::None,
         0,
         true},
        {"part 10 made melodic",
         {0x41, 0x10, 0x42, 0x12, 0x40, 0x10, 0x15, 0x00, 0x1B},
         Kind::RhythmPart,
         MidiStandard::None,
         9,
         false},
        {"rhythm part 16",
         {0x41, 0x10, 0x42, 0x12, 0x40, 0x1F, 0x15, 0x02, 0x0A},
         Kind::RhythmPart,
         MidiStandard::None,
         15,
         true},
        {"rhythm part, wrong checksum",
         {0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x02, 0x10},
         Kind::Other,
         MidiStandard::None,
         -1,
         false},
        {"rhythm part, no such map",
         {0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x03, 0x0E},
         Kind::Other,
         MidiStandard::None,
         -1,
         false},
        {"cut short", {0x41, 0x10, 0x42, 0x12}, Kind::Other, MidiStandard::None, -1, false},
        {"empty", {}, Kind::Other, MidiStandard::None, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SysexMeaning meaning = media::sysexMeaning(c.bytes);
        EXPECT_EQ(meaning.kind, c.kind);
        EXPECT_EQ(meaning.standard, c.standard);
        EXPECT_EQ(meaning.channel, c.channel);
        EXPECT_EQ(meaning.drums, c.drums);
    }
}

// A file's standard is its last GS or XG reset's, else GM's when it has one:
// a GM System On before a GS reset, as files for a Sound Canvas begin, leaves
// it a GS file.
TEST(SysexMeaning, TheStandardOfAFileIsItsLastGsOrXgReset)
{
    using S = MidiStandard;
    const struct {
        std::vector<S> resets;
        S standard;
    } cases[] = {
        {{}, S::None},
        {{S::Gm}, S::Gm},
        {{S::Gm, S::Gs}, S::Gs},
        {{S::Gs, S::Gm}, S::Gs},
        {{S::Gm, S::Xg, S::Gm}, S::Xg},
        {{S::Gs, S::Xg}, S::Xg},
    };
    for (const auto &c : cases) {
        S standard = S::None;
        for (S reset : c.resets)
            standard = media::standardAfter(standard, reset);
        EXPECT_EQ(standard, c.standard);
    }
}

// On a synthesiser of two ports, a reset or a rhythm part sent on the second
// port changes that port's channels alone; the first port's stay as they were.
TEST(SequenceSender, SystemExclusiveReachesThePortItWasSentOn)
{
    using miditest::Track;
    const auto sysex = [](std::vector<std::uint8_t> bytes) {
        bytes.push_back(0xF7);
        return bytes;
    };
    const miditest::Bytes bytes = miditest::smf(
        1, 96,
        {Track()
             .meta(0, 0x21, {0})
             .event(0, {0xC0, 5})
             .event(0, {0xC3, 7})
             .sysex(0, 0xF0, sysex({0x41, 0x10, 0x42, 0x12, 0x40, 0x10, 0x15, 0x00, 0x1B})) // part 10 melodic
             .end(0),
         Track()
             .meta(0, 0x21, {1})
             .event(0, {0xC0, 9})
             .sysex(0, 0xF0, sysex({0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}))
             .sysex(0, 0xF0, sysex({0x41, 0x10, 0x42, 0x12, 0x40, 0x14, 0x15, 0x01, 0x16})) // part 4: channel 4
             .end(0)});
    const auto sequence = media::MidiSequence::fromBytes(bytes, 44100);
    ASSERT_TRUE(sequence.has_value());
    EXPECT_EQ(sequence->ports, 2);
    EXPECT_EQ(sequence->standard, MidiStandard::Gs);

    const auto soundFont = media::SoundFontFile::open(QFile::encodeName(mediatest::smallSoundFont).toStdString());
    ASSERT_TRUE(soundFont);
    const auto synth = media::Synthesizer::create(soundFont, 44100, {sequence->ports, sequence->standard});
    ASSERT_TRUE(synth);
    media::SequenceSender sender(*sequence, *synth, nullptr);
    EXPECT_TRUE(synth->drums(9));
    EXPECT_TRUE(synth->drums(25)) << "the second port's 10th channel plays drums";
    EXPECT_FALSE(synth->drums(19));
    for (const auto &message : sequence->messages)
        sender.send(message);
    EXPECT_EQ(synth->program(0).program, 5);
    EXPECT_EQ(synth->program(3).program, 7);
    EXPECT_FALSE(synth->drums(3));
    EXPECT_FALSE(synth->drums(9)) << "part 10 of the first port made melodic";
    EXPECT_EQ(synth->program(16).program, 0) << "reset on its port";
    EXPECT_TRUE(synth->drums(19)) << "the rhythm part of the second port";
    EXPECT_TRUE(synth->drums(25));
}

// Each channel message as the mover plays it, the drums being those the
// sender left: melodic notes move with their note-offs and pressure, wherever
// the channel went meanwhile; a note moved off the keyboard is left out with
// its note-off; melodic programs move within their family.
TEST(NoteMover, MovesWhatTheSynthesizerPlaysMelodic)
{
    using miditest::Track;
    const auto sysex = [](std::vector<std::uint8_t> bytes) {
        bytes.push_back(0xF7);
        return bytes;
    };
    const struct {
        std::vector<std::uint8_t> bytes; // a channel message, or a system exclusive without its F0
        std::optional<int> played; // of a channel message: its first data byte as played
    } steps[] = {
        {{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}, {}}, // GS reset
        {{0xC0, 0}, 3}, // a piano, three further on
        {{0xC3, 41}, 40}, // strings, wrapping round within their family
        {{0xC9, 0}, 0}, // the drum channel's kit
        {{0x90, 60, 100}, 65},
        {{0x99, 36, 100}, 36},
        {{0x92, 125, 100}, std::nullopt}, // off the keyboard
        {{0x93, 50, 100}, 55},
        {{0x41, 0x10, 0x42, 0x12, 0x40, 0x14, 0x15, 0x01, 0x16}, {}}, // the 4th channel for rhythm
        {{0x83, 50, 0}, 55}, // ends where it sounds
        {{0x93, 38, 100}, 38}, // a drum
        {{0xC3, 41}, 41},
        {{0xA0, 60, 40}, 65},
        {{0x90, 60, 0}, 65},
        {{0x82, 125, 0}, std::nullopt},
        {{0x7E, 0x7F, 0x09, 0x01}, {}}, // GM on: every channel but the 10th melodic
        {{0x93, 38, 100}, 43},
    };
    Track track;
    for (const auto &step : steps) {
        if (step.bytes.front() >= 0x80)
            track.raw({0x00}).raw(step.bytes); // at delta 0
        else
            track.sysex(0, 0xF0, sysex(step.bytes));
    }
    const auto sequence = media::MidiSequence::fromBytes(miditest::smf(0, 96, {track.end(0)}), 44100);
    ASSERT_TRUE(sequence.has_value());
    ASSERT_EQ(sequence->messages.size(), std::size(steps));
    const auto soundFont = media::SoundFontFile::open(QFile::encodeName(mediatest::smallSoundFont).toStdString());
    ASSERT_TRUE(soundFont);
    const auto synth = media::Synthesizer::create(soundFont, 44100, {sequence->ports, sequence->standard});
    ASSERT_TRUE(synth);
    std::array<int, media::programFamilies> shifts{};
    shifts[0] = 3;
    shifts[5] = 7;
    media::NoteMover mover(5, shifts);
    media::SequenceSender sender(*sequence, *synth, nullptr);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const media::MidiSequence::Message &message = sequence->messages[i];
        if (message.status == 0xF0) {
            sender.send(message);
            continue;
        }
        const int channel = message.channel();
        const std::optional<std::uint8_t> played =
            mover.move(*synth, channel, message.status, message.data1, message.data2);
        EXPECT_EQ(played, steps[i].played) << "step " << i;
        if (played)
            synth->sendTo(channel, message.status, *played, message.data2);
    }
    // Unmoved: the very bytes.
    media::NoteMover still(0, std::nullopt);
    EXPECT_EQ(still.move(*synth, 0, 0xC0, 5, 0), 5);
    EXPECT_EQ(still.move(*synth, 0, 0x90, 127, 100), 127);
}

} // namespace
