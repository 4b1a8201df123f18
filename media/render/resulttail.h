#pragma once

#include "media/synth/enginerate.h"

#include <cstdint>

namespace media {

// In the synthesiser mode a result holds the music from the file's time zero to
// exactly half a second after its end, however late the window comes to save
// it: the same bytes in real time, on a free-running clock or on the command
// line.
inline constexpr std::int64_t resultTailFrames = engineSampleRate / 2;

// How a result goes on after its file's end: for a number of frames (the
// window's half second), or until the mix has stayed quiet.
struct Tail {
    // Below -90 dBFS on both sides for 100 ms, within 10 s of the end.
    static constexpr float quietLevel = 3.1622776e-5f;
    static constexpr std::int64_t quietFrames = engineSampleRate / 10;
    static constexpr std::int64_t longestQuietWait = 10LL * engineSampleRate;

    static constexpr Tail fixed(std::int64_t frames) { return {frames, false}; }
    static constexpr Tail untilQuiet() { return {longestQuietWait, true}; }

    // The most frames the tail can last: all of a fixed one, the longest wait
    // of one that waits for quiet.
    std::int64_t longestFrames = resultTailFrames;
    bool quiet = false;
};

// The length of a result rendered block by block, from its file's time zero to
// its tail's end, as the players tell where the file ends.
class ResultLength {
public:
    explicit ResultLength(Tail tail = Tail::fixed(resultTailFrames))
        : m_tail(tail)
    {
    }
    // How many of a block's `frames` frames belong to the result; `endFrame` is
    // where the file's length ends in the block, or SequenceCursor::notEnded.
    // `interleavedStereo`, the block's mix, is needed by a tail that waits for
    // quiet.
    int take(int frames, int endFrame, const float *interleavedStereo = nullptr);
    // The end has been reached.
    bool complete() const { return m_taken >= m_end; }

private:
    const Tail m_tail;
    std::int64_t m_taken = 0;
    std::int64_t m_end = INT64_MAX;
    std::int64_t m_fileEnd = -1; // once known
    std::int64_t m_quiet = 0; // frames in a row below the quiet level, after the file's end
};

} // namespace media
