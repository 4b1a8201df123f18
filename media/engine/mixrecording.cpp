/*
 * Hands each mix block to the spool, giving it the stopping point first when the file ends there.
 */
#include "media/engine/mixrecording.h"

#include "media/render/resulttail.h"
#include "media/synth/midiplayer.h"
#include "media/wav/wavspool.h"

namespace media {

void recordMixBlock(WavSpool &spool, const float *interleavedStereo, int frames, int endFrame)
{
    // Before the append, because `endFrame` counts from this block's first frame.
    if (endFrame != MidiPlayer::notEnded)
        spool.endAfter(endFrame + resultTailFrames);
    spool.append(interleavedStereo, std::size_t(frames));
}

} // namespace media
