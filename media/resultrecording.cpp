/*
 * Hands one mixed block to the spool, first giving it the end, when there is one, as endFrame plus
 * resultTailFrames.
 */
#include "media/resultrecording.h"

#include "media/midiplayer.h"
#include "media/wavspool.h"

namespace media {

void recordMixBlock(WavSpool &spool, const float *interleavedStereo, int frames, int endFrame)
{
    if (endFrame != MidiPlayer::notEnded)
        spool.endAfter(endFrame + resultTailFrames);
    spool.append(interleavedStereo, std::size_t(frames));
}

} // namespace media
