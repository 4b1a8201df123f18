/*
 * Walks the messages of a sequence while counting frames. nextDue() is called until it returns
 * null, then endBlock() once, which moves the start of the block that the next calls measure from.
 */
#include "media/synth/sequencecursor.h"

#include <algorithm>

namespace media {

const MidiSequence::Message *SequenceCursor::nextDue(int blockFrames, int &at)
{
    if (m_ended || !m_sequence || m_next >= m_sequence->messages.size())
        return nullptr;
    const MidiSequence::Message &message = m_sequence->messages[m_next];
    if (message.frame >= m_position + blockFrames)
        return nullptr;
    ++m_next;
    at = static_cast<int>(std::max<std::int64_t>(0, message.frame - m_position));
    return &message;
}

int SequenceCursor::endBlock(int frames)
{
    if (m_ended || !m_sequence)
        return notEnded;
    const std::int64_t blockStart = m_position;
    m_position += frames;
    // Every message up to the length (End of Track included) is sent by now.
    if (m_sequence->lengthFrames >= m_position)
        return notEnded;
    m_ended = true;
    // With blocks of 256, a length of 300 ends at frame 44 of the second block, and a length of
    // 256 at its frame 0.
    return static_cast<int>(std::max<std::int64_t>(0, m_sequence->lengthFrames - blockStart));
}

} // namespace media
