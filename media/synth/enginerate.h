#pragma once

#include <cstdint>

namespace media {

// The rate and block every synthesiser renders at, in the real-time engine and
// in the renderer of results alike, so that both give the same samples.
inline constexpr int engineSampleRate = 44100; // FluidSynth's default rate
// FluidSynth renders in steps of 64 frames (FLUID_BUFSIZE) from its first
// frame on: a message sent takes effect at the first step from there.
inline constexpr int synthStepFrames = 64;
// A multiple of FluidSynth's 64-frame step, so that every block, and with it
// every playback, starts on a step of the synthesiser.
inline constexpr int engineBlockFrames = 256;
static_assert(engineBlockFrames % synthStepFrames == 0);

// The first step of the synthesiser at or after `frame`: where a message sent
// at that frame takes effect.
constexpr std::int64_t synthStepFrom(std::int64_t frame)
{
    return (frame + synthStepFrames - 1) / synthStepFrames * synthStepFrames;
}

// FluidSynth lets a note go no sooner than its shortest length after it
// started (synth.min-note-length, 10 ms by default), at the first step from then.
inline constexpr std::int64_t shortestNoteFrames = synthStepFrom(engineSampleRate * 10 / 1000);
static_assert(shortestNoteFrames == 448);

} // namespace media
