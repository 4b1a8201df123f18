/*
 * Plays a sequence block by block, sending each message at its frame and rendering the sound
 * between them. open() pairs a cursor and a sender with the synthesiser, play() and stop() switch
 * the sending on and off, and render() gives plain silence until the first play().
 */
#include "media/synth/midiplayer.h"

#include "media/synth/midisequence.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"

#include <algorithm>

namespace media {

MidiPlayer::~MidiPlayer()
{
    m_factory.dispose(std::move(m_synth));
}

void MidiPlayer::open(std::shared_ptr<const MidiSequence> sequence, std::shared_ptr<Synthesizer> synth)
{
    // The sender was made with the old synthesiser, so it goes before that is given back.
    m_sender.reset();
    m_factory.dispose(std::move(m_synth));
    m_synth = std::move(synth);
    m_untouched = true;
    m_cursor = SequenceCursor(std::move(sequence));
    if (m_cursor.sequence() && m_synth)
        m_sender.emplace(*m_cursor.sequence(), *m_synth, nullptr);
    m_playing = false;
}

void MidiPlayer::close()
{
    stop();
    m_sender.reset();
    m_cursor = {};
}

void MidiPlayer::play()
{
    if (!m_sender)
        return;
    m_untouched = false;
    m_playing = true;
}

void MidiPlayer::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_synth->releaseAll();
}

int MidiPlayer::render(float *interleavedStereo, int frames)
{
    if (!m_synth || m_untouched) {
        std::fill(interleavedStereo, interleavedStereo + 2 * frames, 0.0f);
        return notEnded;
    }
    int rendered = 0;
    int at = 0;
    while (m_playing) {
        const MidiSequence::Message *message = m_cursor.nextDue(frames, at);
        if (!message)
            break;
        // Render up to the message's frame first, so that it sounds from there.
        if (at > rendered) {
            // With messages at 64 and 192 in a block of 256, this renders 64 frames, then 128, and
            // the last 64 follow the loop.
            m_synth->render(interleavedStereo + 2 * rendered, at - rendered);
            rendered = at;
        }
        m_sender->send(*message);
    }
    // Reached when stopped too, so released notes can die away.
    if (rendered < frames)
        m_synth->render(interleavedStereo + 2 * rendered, frames - rendered);
    if (!m_playing)
        return notEnded;
    const int end = m_cursor.endBlock(frames);
    if (end != notEnded) {
        // Back to the start, for the next play.
        m_playing = false;
        m_cursor = SequenceCursor(m_cursor.sequence());
    }
    return end;
}

} // namespace media
