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

// The length of a result rendered block by block: up to half a second after the
// end of the file, as MidiPlayer::render() tells it.
class ResultLength {
public:
    // How many of a block's `frames` frames belong to the result; `endFrame` is
    // where the file's length ends in the block, or MidiPlayer::notEnded.
    int take(int frames, int endFrame);
    // The end has been reached.
    bool complete() const { return m_taken >= m_end; }

private:
    std::int64_t m_taken = 0;
    std::int64_t m_end = INT64_MAX;
};

// Appends one block of the synthesiser's mix to the result. `endFrame` is where
// the file's length ends in this block, as MidiPlayer::render() tells it.
void recordMixBlock(WavSpool &spool, const float *interleavedStereo, int frames, int endFrame);

} // namespace media
