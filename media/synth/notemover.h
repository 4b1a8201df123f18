#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace media {

class Synthesizer;

// The General MIDI families of programs: family f is programs 8f to 8f + 7.
constexpr int programFamilies = 16;
constexpr int programFamilySize = 8;

// Moves what a file plays on the melodic channels as it is sent: each note
// by a number of semitones, each program change within its General MIDI
// family. A channel is melodic when the synthesiser does not play drums on
// it at the moment the message arrives (Synthesizer::drums, as the sender
// left it), so that exactly the notes played with an instrument move.
class NoteMover {
public:
    // With `familyShift`, a program of family f goes familyShift[f] programs
    // further on within its family, wrapping round.
    NoteMover(int transpose, std::optional<std::array<int, programFamilies>> familyShift);

    // The first data byte of a channel message as the synthesiser's `channel`
    // is to play it; none when it is left out: a note moved off the keyboard,
    // with its note-off and pressure. Told each message once per channel, in
    // the order sent.
    std::optional<std::uint8_t> move(const Synthesizer &synth, int channel, std::uint8_t status, std::uint8_t data1,
                                     std::uint8_t data2);
    // Where the last note struck at `key` on `channel` sounds, or none when it
    // was left out.
    std::optional<std::uint8_t> played(int channel, std::uint8_t key) const;

private:
    int &shiftOf(int channel, std::uint8_t key);

    const int m_transpose;
    const std::optional<std::array<int, programFamilies>> m_familyShift;
    // Per synthesiser channel and key as struck: how far its note was moved,
    // so that its note-off and pressure follow it even when the channel
    // changed between them.
    std::vector<int> m_shifts;
};

} // namespace media
