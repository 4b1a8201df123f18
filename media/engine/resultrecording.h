#pragma once

#include "media/engine/audioengine.h"

#include <cstdint>

namespace media {

class WavSpool;

// In the synthesiser mode a result holds the music from the file's time zero to
// exactly half a second after its end, however late the window comes to save
// it: the same bytes in real time, on a free-running clock or on the command
// line.
inline constexpr std::int64_t resultTailFrames = AudioEngine::sampleRate / 2;

// Appends one block of the synthesiser's mix to the result. `endFrame` is where
// the file's length ends in this block, as MidiPlayer::render() tells it.
void recordMixBlock(WavSpool &spool, const float *interleavedStereo, int frames, int endFrame);

} // namespace media
