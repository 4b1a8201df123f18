#pragma once

#include "midifilebuilder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// Small MIDI files whose length no program could play: each is read or refused
// at once, and none may ever be rendered.
namespace miditest {

struct HostileLength {
    const char *name;
    Bytes bytes;
    // The reader takes it (and the length rule refuses it as too long);
    // otherwise the reader refuses it.
    bool readable;
};

constexpr std::uint32_t longestTempo = 0xFFFFFF; // µs per quarter: 16.8 s
constexpr std::uint32_t longestDelta = 0x0FFFFFFF;

// `ticks` ticks of events after a delta each, the longest deltas first.
inline void spendTicks(Track &t, std::uint64_t ticks)
{
    for (; ticks > 0; ticks -= std::min<std::uint64_t>(ticks, longestDelta))
        t.event(std::uint32_t(std::min<std::uint64_t>(ticks, longestDelta)), {0xD0, 0});
}

// One quarter a tick: at the longest tempo to within one long tick of `us`,
// then at a tempo of 1 µs a quarter for the rest, so that the file ends exactly
// at `us`. A length close to the largest one is some 12 kB.
inline Bytes lastingExactly(std::int64_t us)
{
    Track t;
    t.tempo(0, longestTempo);
    spendTicks(t, std::uint64_t(us) / longestTempo);
    t.tempo(0, 1);
    spendTicks(t, std::uint64_t(us) % longestTempo);
    return smf(0, 1, {t.end(0)});
}

// `tracks` sequences played one after another, each of one longest delta at
// the longest tempo: 142 years each.
inline Bytes sequencesOfLongestDeltas(std::uint16_t tracks)
{
    Bytes out = header(2, tracks, 1);
    Track sequence;
    sequence.tempo(0, longestTempo).event(longestDelta, {0xD0, 0}).end(0);
    for (std::uint16_t i = 0; i < tracks; ++i)
        append(out, sequence.chunk());
    return out;
}

// `tracks` tracks played together, each ending one longest delta later than
// the one before, at 120 bpm and one tick a quarter.
inline Bytes tracksOfLongestDeltas(std::uint16_t tracks)
{
    Bytes out = header(1, tracks, 1);
    for (std::uint16_t i = 0; i < tracks; ++i) {
        Track t;
        for (std::uint16_t k = 0; k <= i; ++k)
            t.event(longestDelta, {0xD0, 0});
        append(out, t.end(0).chunk());
    }
    return out;
}

inline std::vector<HostileLength> hostileLengths()
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    Bytes divisionZero = header(0, 1, 0);
    append(divisionZero, Track().event(0, {0x90, 60, 100}).end(96).chunk());
    return {
        // Rounded to milliseconds by adding half of one first, it turned negative.
        {"LengthNearTheLargest", lastingExactly(largest - 100), true},
        {"LongestDeltaAtLongestTempo",
         smf(0, 1, {Track().tempo(0, longestTempo).event(longestDelta, {0xD0, 0}).end(0)}), true},
        {"LongestDeltaInTimeCode", smf(0, 0xE801, {Track().event(longestDelta, {0xD0, 0}).end(0)}), true},
        {"ManyTracksOfLongestDeltas", tracksOfLongestDeltas(64), true},
        {"FewSequencesOfLongestDeltas", sequencesOfLongestDeltas(16), true},
        // Their sum passes any time a 64-bit count holds.
        {"SequencesPastTheLargestTime", sequencesOfLongestDeltas(2100), false},
        {"DivisionZero", divisionZero, false},
    };
}

} // namespace miditest
