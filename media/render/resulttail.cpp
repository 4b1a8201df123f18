/*
 * Counts how many frames of each rendered block belong to the result, carrying the position, the
 * end and the run of quiet from call to call.
 */
#include "media/render/resulttail.h"

#include "media/synth/sequencecursor.h"

#include <algorithm>
#include <cmath>

namespace media {

int ResultLength::take(int frames, int endFrame, const float *interleavedStereo)
{
    if (endFrame != SequenceCursor::notEnded && m_fileEnd < 0) {
        m_fileEnd = m_taken + endFrame;
        m_end = m_fileEnd + m_tail.longestFrames;
    }
    if (m_tail.quiet && m_fileEnd >= 0 && interleavedStereo) {
        // The result ends with the frame that completes 100 ms of quiet.
        for (std::int64_t f = std::max<std::int64_t>(m_fileEnd - m_taken, 0); f < frames; ++f) {
            const bool quiet = std::abs(interleavedStereo[2 * f]) < Tail::quietLevel
                && std::abs(interleavedStereo[2 * f + 1]) < Tail::quietLevel;
            m_quiet = quiet ? m_quiet + 1 : 0;
            if (m_quiet == Tail::quietFrames) {
                // With 1000 frames taken and f at 63, the end is 1064; the minimum keeps the
                // longest wait.
                m_end = std::min(m_end, m_taken + f + 1);
                break;
            }
        }
    }
    // Until the file's end is known, m_end is INT64_MAX and the whole block counts.
    const auto taken = int(std::clamp<std::int64_t>(m_end - m_taken, 0, frames));
    m_taken += taken;
    return taken;
}

} // namespace media
