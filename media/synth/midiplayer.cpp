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
    m_factory.dispose(std::move(m_synth));
    m_synth = std::move(synth);
    m_untouched = true;
    m_sequence = std::move(sequence);
    m_next = 0;
    m_position = 0;
    m_playing = false;
}

std::shared_ptr<Synthesizer> MidiPlayer::nextSynthesizer()
{
    close();
    if (m_synth && m_synth->renew())
        return std::move(m_synth);
    return m_factory.make();
}

void MidiPlayer::close()
{
    stop();
    m_sequence.reset();
    m_next = 0;
    m_position = 0;
}

void MidiPlayer::play()
{
    if (!m_sequence || !m_synth)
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

void MidiPlayer::sendDue(std::int64_t before, float *interleavedStereo, int &rendered)
{
    const auto &messages = m_sequence->messages;
    while (m_next < messages.size() && messages[m_next].frame < before) {
        const MidiSequence::Message &message = messages[m_next++];
        // Render up to the message's frame first, so that it sounds from there.
        const int at = static_cast<int>(std::max<std::int64_t>(0, message.frame - m_position));
        if (at > rendered) {
            m_synth->render(interleavedStereo + 2 * rendered, at - rendered);
            rendered = at;
        }
        if (message.status == 0xF0)
            m_synth->sysex(m_sequence->sysex.data() + message.sysexOffset, message.sysexSize);
        else
            m_synth->send(message.status, message.data1, message.data2);
    }
}

int MidiPlayer::render(float *interleavedStereo, int frames)
{
    if (!m_synth || m_untouched) {
        std::fill(interleavedStereo, interleavedStereo + 2 * frames, 0.0f);
        return notEnded;
    }
    int rendered = 0;
    if (m_playing)
        sendDue(m_position + frames, interleavedStereo, rendered);
    if (rendered < frames)
        m_synth->render(interleavedStereo + 2 * rendered, frames - rendered);
    if (!m_playing)
        return notEnded;
    const std::int64_t blockStart = m_position;
    m_position += frames;
    // Every message up to the length (End of Track included) is sent by now.
    if (m_sequence->lengthFrames >= m_position)
        return notEnded;
    m_playing = false;
    m_next = 0;
    m_position = 0;
    return static_cast<int>(std::max<std::int64_t>(0, m_sequence->lengthFrames - blockStart));
}

} // namespace media
