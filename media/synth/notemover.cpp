/*
 * Rewrites the first data byte of channel messages on their way to the synthesiser, transposing
 * notes and turning programs within their family. A note-on decides the shift of its channel and
 * key and stores it; note-offs and key pressure only read it back, so they reach the key that
 * sounded.
 */
#include "media/synth/notemover.h"

#include "media/synth/synthesizer.h"

namespace media {

namespace {

constexpr int keys = 128;
constexpr int leftOut = keys; // a shift no key survives
constexpr int noteOff = 0x80;
constexpr int noteOn = 0x90;
constexpr int keyPressure = 0xA0;
constexpr int programChange = 0xC0;

} // namespace

NoteMover::NoteMover(int transpose, std::optional<std::array<int, programFamilies>> familyShift)
    : m_transpose(transpose)
    , m_familyShift(familyShift)
{
}

int &NoteMover::shiftOf(int channel, std::uint8_t key)
{
    // Channel 2, key 60 is entry 316, and the table grows to 384 entries: whole channels at a
    // time, with new keys unshifted.
    const std::size_t at = std::size_t(channel) * keys + key;
    if (at >= m_shifts.size())
        m_shifts.resize((std::size_t(channel) + 1) * keys, 0);
    return m_shifts[at];
}

std::optional<std::uint8_t> NoteMover::move(const Synthesizer &synth, int channel, std::uint8_t status,
                                            std::uint8_t data1, std::uint8_t data2)
{
    // A data byte is 7 bits in any file read; one made otherwise is played
    // as it is.
    if (data1 >= keys)
        return data1;
    const int kind = status & 0xF0;
    if (kind == programChange) {
        if (!m_familyShift || synth.drums(channel))
            return data1;
        const int family = data1 / programFamilySize;
        const int shift = (*m_familyShift)[std::size_t(family)];
        // With a shift of 3, program 30 (family 3, place 6) becomes 24 + 9 % 8 = 25.
        return std::uint8_t(family * programFamilySize + (data1 % programFamilySize + shift) % programFamilySize);
    }
    if (kind != noteOff && kind != noteOn && kind != keyPressure)
        return data1;
    int &shift = shiftOf(channel, data1);
    if (kind == noteOn && data2 > 0) {
        const int key = data1 + (synth.drums(channel) ? 0 : m_transpose);
        // Transposed by 12, key 120 would be 132 and is left out. Real shifts stay within -127 to
        // 127, so 128 is free as the mark.
        shift = key < 0 || key >= keys ? leftOut : key - data1;
    }
    if (shift == leftOut)
        return std::nullopt;
    return std::uint8_t(data1 + shift);
}

std::optional<std::uint8_t> NoteMover::played(int channel, std::uint8_t key) const
{
    const std::size_t at = std::size_t(channel) * keys + key;
    // A key beyond the table was never struck on that channel and stands for itself.
    if (key >= keys || at >= m_shifts.size())
        return key;
    if (m_shifts[at] == leftOut)
        return std::nullopt;
    return std::uint8_t(key + m_shifts[at]);
}

} // namespace media
