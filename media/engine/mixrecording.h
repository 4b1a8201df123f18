#pragma once

namespace media {

class WavSpool;

// Appends one block of the synthesiser's mix to the result. `endFrame` is where
// the file's length ends in this block, as MidiPlayer::render() tells it: the
// result then ends the window's half second after it (resultTailFrames).
void recordMixBlock(WavSpool &spool, const float *interleavedStereo, int frames, int endFrame);

} // namespace media
