#pragma once

#include "media/midi/midifile.h"

#include <cstdint>
#include <span>
#include <vector>

namespace media::detail {

// Decodes the body of one MTrk chunk into events whose timeUs holds, for now,
// the tick from the start of the track: the caller applies the tempo map in
// place once every track is read. Sysex and meta bytes are appended to payload. Returns false when the chunk is
// damaged: a delta time longer than four bytes, an event cut by the end of the chunk, a data byte without any status to
// run on, a status byte where a data byte belongs, or a system message (F1..FE
// but FF) that has no place in a file. The chunk may end without End of Track
// provided its last event is complete; bytes after End of Track are ignored.
bool parseTrack(std::span<const std::uint8_t> chunk, std::uint16_t track, std::vector<MidiEvent> &events,
                std::vector<std::uint8_t> &payload);

} // namespace media::detail
