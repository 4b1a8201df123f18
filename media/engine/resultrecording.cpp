/*
 * Ends a result a fixed tail after the file's end, by counting frames or through the spool.
 */
#include "media/engine/resultrecording.h"

#include "media/synth/midiplayer.h"
#include "media/wav/wavspool.h"

#include <algorithm>

namespace media {

int ResultLength::take(int frames, int endFrame)
{
    // `m_taken` still excludes this block, so the sum is a position in the whole result.
    if (endFrame != MidiPlayer::notEnded)
        m_end = m_taken + endFrame + resultTailFrames;
    // Whole blocks pass while `m_end` is INT64_MAX; with 100 frames left, a block of 256 yields
    // 100, then 0.
    const auto taken = int(std::clamp<std::int64_t>(m_end - m_taken, 0, frames));
    m_taken += taken;
    return taken;
}

void recordMixBlock(WavSpool &spool, const float *interleavedStereo, int frames, int endFrame)
{
    if (endFrame != MidiPlayer::notEnded)
        spool.endAfter(endFrame + resultTailFrames);
    spool.append(interleavedStereo, std::size_t(frames));
}

} // namespace media
