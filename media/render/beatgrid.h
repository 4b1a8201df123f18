#pragma once

#include "media/midi/midifile.h"
#include "media/render/labels.h"

#include <cstdint>
#include <vector>

namespace media {

// The beats of a tempo map and its time signatures (as the MIDI reader gives
// them; 120 bpm and 4/4 until the first ones) at `rate`, from the start up to
// the result's `frames`. A beat is a note of the signature's denominator
// (6/8 has six beats a bar); a time signature starts a bar, and bars count
// on from 1 across signatures. Each beat's frame is its time in the tempo
// map, rounded to the nearest frame. Beats quicker than any music (a tempo
// map of a hostile file) are not listed, though counted in their bars.
std::vector<BeatLabel> beatGrid(const std::vector<TempoChange> &tempoMap,
                                const std::vector<TimeSignature> &timeSignatures, int rate, std::int64_t frames);

} // namespace media
