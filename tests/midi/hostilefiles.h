#pragma once

#include "midifilebuilder.h"

#include <cstdint>

// Valid MIDI files shaped to make a reader slow: each grows with its count, and
// reading it must take time in proportion.
namespace miditest {

// One track of `events` program changes in running status, one tick apart: two
// bytes an event.
inline Bytes tinyEvents(std::uint32_t events)
{
    Track t;
    t.event(0, {0xC0, 1});
    Bytes run;
    run.reserve(2 * std::size_t(events));
    for (std::uint32_t i = 1; i < events; ++i) {
        run.push_back(1);
        run.push_back(std::uint8_t(i & 0x7F));
    }
    t.raw(run);
    return smf(0, 96, {t.end(0)});
}

// `events` channel pressures, each after the longest delta time there is.
inline Bytes hugeDeltas(std::uint32_t events)
{
    Track t;
    t.event(0, {0xD0, 0});
    Bytes run;
    run.reserve(5 * std::size_t(events));
    for (std::uint32_t i = 1; i < events; ++i)
        append(run, {0xFF, 0xFF, 0xFF, 0x7F, std::uint8_t(i & 0x7F)});
    t.raw(run);
    return smf(0, 0x7FFF, {t.end(0)});
}

// A tempo track of `tempoChanges` changes one tick apart, then `tracks` - 1
// tracks that each end after the last change: each track's times cross the
// whole tempo map.
inline Bytes manyTracks(std::uint16_t tracks, std::uint32_t tempoChanges)
{
    Bytes out = header(1, tracks, 96);
    Track tempo;
    for (std::uint32_t i = 0; i < tempoChanges; ++i)
        tempo.tempo(i == 0 ? 0 : 1, 400000 + (i % 2) * 200000);
    append(out, tempo.end(0).chunk());
    const Bytes last = Track().end(tempoChanges).chunk();
    for (std::uint16_t i = 1; i < tracks; ++i)
        append(out, last);
    return out;
}

} // namespace miditest
