#pragma once

#include "media/synth/notemover.h"
#include "media/synth/sequencecursor.h"
#include "media/synth/sequencesender.h"
#include "media/synth/stemlayout.h"
#include "media/synth/synthesizer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace media {

class NoteTracker;

// Plays a MidiSequence from its start into a synthesiser that has never
// rendered, each message at its exact frame, and gives each block as its mix
// and its stems. Without a StemLayout there are no stems: the mix is the
// synthesiser's own, as the engine plays it. With one, the synthesiser's
// channels each sound in a group of their own, routed by the layout; a stem is
// the sum of its channels' dry sound, reverb and chorus, and the mix the sum of
// the stems, in float, in the layout's order, so that the stems add up to it
// exactly before they are quantised. Used by one thread.
class BlockSource {
public:
    // `synth` is made for the sequence (its ports and standard), with
    // layout->groups() groups when there is a layout. With a mover, the
    // notes and programs are played as it moves them.
    BlockSource(std::shared_ptr<const MidiSequence> sequence, std::shared_ptr<Synthesizer> synth,
                std::optional<StemLayout> layout, int blockFrames, std::optional<NoteMover> mover = std::nullopt);

    BlockSource(const BlockSource &) = delete;
    BlockSource &operator=(const BlockSource &) = delete;

    // Renders the next `frames` frames (at most blockFrames): when the file's
    // length ends in them, returns the frame of the block where it does,
    // otherwise SequenceCursor::notEnded; the notes ring on after the end.
    // False in `ok` when FluidSynth refused to render.
    int render(int frames, bool &ok);
    // The last block, interleaved stereo float.
    const float *mix() const { return m_mix.data(); }
    std::size_t stemCount() const { return m_stems.size(); }
    const float *stem(std::size_t index) const { return m_stems[index].data(); }

    // From now on, every note-on, note-off and pedal sent is told to
    // `tracker` at the frame of the file where the synthesiser applied it,
    // at the key it sounds at.
    void followNotes(NoteTracker &tracker) { m_notes = &tracker; }
    // Each stem's sound multiplied by its gain, in the layout's order, before
    // the mix sums them; none: every stem as rendered.
    void setStemGains(std::vector<float> gains) { m_gains = std::move(gains); }

    // The programs each stem struck notes with, in the order first struck.
    const std::vector<std::vector<Synthesizer::Program>> &programs() const { return m_programs; }

private:
    bool renderUpTo(int frame);
    // `message` sent at the block's frame `at`.
    void send(const MidiSequence::Message &message, int at);
    void follow(const MidiSequence::Message &message, std::uint8_t key, int channel, std::int64_t frame);
    void gather(int frames);

    SequenceCursor m_cursor;
    const std::optional<StemLayout> m_layout;
    const std::shared_ptr<Synthesizer> m_synth;
    std::optional<NoteMover> m_mover;
    SequenceSender m_sender;
    const int m_blockFrames;
    // With stems: the groups' planes, dry (2 per group) then effects (4 per
    // group), each a block long.
    std::vector<float> m_planes;
    std::vector<float *> m_dry;
    std::vector<float *> m_fx;
    // The planes from the frame reached in the block: where FluidSynth adds next.
    std::vector<float *> m_dryAt;
    std::vector<float *> m_fxAt;
    std::vector<std::vector<float>> m_stems;
    std::vector<float> m_mix;
    std::vector<float> m_gains;
    std::vector<std::vector<Synthesizer::Program>> m_programs;
    int m_rendered = 0; // frames of the block rendered so far
    std::int64_t m_blockStart = 0; // the block's first frame in the file
    NoteTracker *m_notes = nullptr;
    bool m_ok = true;
};

} // namespace media
