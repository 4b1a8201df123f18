#pragma once

namespace media {

// The rate and block every synthesiser renders at, in the real-time engine and
// in the renderer of results alike, so that both give the same samples.
inline constexpr int engineSampleRate = 44100; // FluidSynth's default rate
// A multiple of FluidSynth's 64-frame step, so that every block, and with it
// every playback, starts on a step of the synthesiser.
inline constexpr int engineBlockFrames = 256;

} // namespace media
