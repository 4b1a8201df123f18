#pragma once

#include "media/synth/midisequence.h"

#include <cstdint>
#include <memory>

namespace media {

// Where a playback of a MidiSequence stands, block by block: which messages
// are due in the next block and at which of its frames, and where the file's
// length ends. A player renders up to each message's frame, sends it, and then
// moves past the block. Used by one thread.
class SequenceCursor {
public:
    static constexpr int notEnded = -1;

    SequenceCursor() = default;
    explicit SequenceCursor(std::shared_ptr<const MidiSequence> sequence)
        : m_sequence(std::move(sequence))
    {
    }

    const std::shared_ptr<const MidiSequence> &sequence() const { return m_sequence; }

    // The next message not yet sent that is due before the frame `blockFrames`
    // of the block, and in `at` the frame of the block it sounds from (its
    // first for a message due before it); null when none is left in the block.
    const MidiSequence::Message *nextDue(int blockFrames, int &at);
    // Moves past a block of `frames` frames. When the file's length ends in
    // it, returns the frame of the block where it does, and no message is due
    // any more; otherwise notEnded.
    int endBlock(int frames);

private:
    std::shared_ptr<const MidiSequence> m_sequence;
    std::size_t m_next = 0;
    std::int64_t m_position = 0; // frames of the file played
    bool m_ended = false;
};

} // namespace media
