#include "media/synth/midistandard.h"

#include "media/midi/midifile.h"

#include <numeric>

namespace media {

namespace {

constexpr std::uint8_t universalNonRealTime = 0x7E;
constexpr std::uint8_t generalMidi = 0x09;
constexpr std::uint8_t generalMidiOn = 0x01;
constexpr std::uint8_t generalMidi2On = 0x03;
constexpr std::uint8_t allDevices = 0x7F;
constexpr std::uint8_t roland = 0x41;
constexpr std::uint8_t rolandGs = 0x42;
constexpr std::uint8_t rolandDataSet = 0x12;
constexpr std::uint8_t yamaha = 0x43;
constexpr std::uint8_t yamahaXg = 0x4C;
constexpr std::uint8_t rhythmPartAddress = 0x15;

SysexMeaning reset(MidiStandard standard)
{
    return {SysexMeaning::Kind::Reset, standard};
}

// The MIDI channel of GS part block `block` (40 1x ..): blocks 1 to 9 are parts
// 1 to 9, block 0 part 10, blocks A to F parts 11 to 16.
int channelOfBlock(int block)
{
    if (block == 0)
        return drumChannelOfPort;
    return block <= 9 ? block - 1 : block;
}

// A GS data set, 41 dd 42 12 a1 a2 a3 data... cs, whose address, data and
// checksum add up to a multiple of 128.
SysexMeaning gsDataSet(std::span<const std::uint8_t> m)
{
    if (m.size() != 9 || m[2] != rolandGs || m[3] != rolandDataSet)
        return {};
    if (std::accumulate(m.begin() + 4, m.end(), 0u) % 128 != 0)
        return {};
    const std::uint8_t a1 = m[4], a2 = m[5], a3 = m[6], value = m[7];
    if (a2 == 0x00 && a3 == 0x7F && ((a1 == 0x40 && value == 0x00) || (a1 == 0x00 && value <= 0x01)))
        return reset(MidiStandard::Gs);
    if (a1 == 0x40 && (a2 & 0xF0) == 0x10 && a3 == rhythmPartAddress && value <= 2)
        return {SysexMeaning::Kind::RhythmPart, MidiStandard::None, channelOfBlock(a2 & 0x0F), value != 0};
    return {};
}

} // namespace

SysexMeaning sysexMeaning(std::span<const std::uint8_t> m)
{
    if (m.size() == 4 && m[0] == universalNonRealTime && (m[1] == allDevices || m[1] == 0) && m[2] == generalMidi
        && (m[3] == generalMidiOn || m[3] == generalMidi2On))
        return reset(MidiStandard::Gm);
    if (m.size() >= 4 && m[0] == roland)
        return gsDataSet(m);
    if (m.size() == 7 && m[0] == yamaha && (m[1] & 0xF0) == 0x10 && m[2] == yamahaXg && m[3] == 0x00 && m[4] == 0x00
        && m[5] == 0x7E && m[6] == 0x00)
        return reset(MidiStandard::Xg);
    return {};
}

MidiStandard standardAfter(MidiStandard sofar, MidiStandard reset)
{
    if (reset == MidiStandard::Gm)
        return sofar == MidiStandard::None ? MidiStandard::Gm : sofar;
    return reset == MidiStandard::None ? sofar : reset;
}

} // namespace media
