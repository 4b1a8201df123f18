#pragma once

#include "media/synth/stemlayout.h"
#include "media/synth/synthesizer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// Plays a MidiSequence, as MidiPlayer does, into a synthesiser whose channels
// each sound in a group of their own, routed by a StemLayout, and gives each
// block as stems and their mix. A stem is the sum of its channels' dry sound,
// reverb and chorus; the mix is the sum of the stems, in float, in the
// layout's order, so that the stems add up to it exactly before they are
// quantised. Used by one thread.
class StemPlayer {
public:
    // `synth` has never rendered and has layout.groups() groups.
    StemPlayer(std::shared_ptr<const MidiSequence> sequence, StemLayout layout, std::shared_ptr<Synthesizer> synth,
               int blockFrames);

    StemPlayer(const StemPlayer &) = delete;
    StemPlayer &operator=(const StemPlayer &) = delete;

    static constexpr int notEnded = -1;

    // Renders the next `frames` frames (at most blockFrames): when the file's
    // length ends in them, returns the frame of the block where it does,
    // otherwise notEnded. False in `ok` when FluidSynth refused to render.
    int render(int frames, bool &ok);
    // The last block, interleaved stereo float.
    const float *stem(std::size_t index) const { return m_stems[index].data(); }
    const float *mix() const { return m_mix.data(); }

    const StemLayout &layout() const { return m_layout; }
    // The programs each stem struck notes with, in the order first struck.
    const std::vector<std::vector<Synthesizer::Program>> &programs() const { return m_programs; }
    const std::shared_ptr<Synthesizer> &synthesizer() const { return m_synth; }

private:
    bool renderUpTo(int frame);
    void send(const MidiSequence::Message &message);
    // A reset by system exclusive makes every channel melodic again, but the
    // 10th.
    void keepDrums();
    void gather(int frames);

    const std::shared_ptr<const MidiSequence> m_sequence;
    const StemLayout m_layout;
    const std::shared_ptr<Synthesizer> m_synth;
    const int m_blockFrames;
    std::vector<float> m_planes; // dry (2 per group) then effects (4 per group), each a block long
    std::vector<float *> m_dry;
    std::vector<float *> m_fx;
    // The planes from the frame reached in the block: where FluidSynth adds next.
    std::vector<float *> m_dryAt;
    std::vector<float *> m_fxAt;
    std::vector<std::vector<float>> m_stems;
    std::vector<float> m_mix;
    std::vector<std::vector<Synthesizer::Program>> m_programs;
    std::size_t m_next = 0;
    std::int64_t m_position = 0;
    int m_rendered = 0; // frames of the block rendered so far
    bool m_playing = true;
    bool m_ok = true;
};

} // namespace media
