/*
 * Routes each message of a sequence to synthesiser channels, through the stem layout when there is
 * one and one to one otherwise. Channel messages pass through the optional mover once per target;
 * system-exclusive ones are interpreted first, and either carried out on their port or handed on.
 * The sequence, synthesiser, layout and mover are only referred to, so they must outlive the
 * sender.
 */
#include "media/synth/sequencesender.h"

#include "media/synth/midistandard.h"
#include "media/synth/notemover.h"
#include "media/synth/stemlayout.h"
#include "media/synth/synthesizer.h"

#include <numeric>

namespace media {

namespace {

constexpr std::uint8_t systemExclusive = 0xF0;

} // namespace

SequenceSender::SequenceSender(const MidiSequence &sequence, Synthesizer &synth, const StemLayout *layout,
                               NoteMover *mover)
    : m_sequence(sequence)
    , m_synth(synth)
    , m_layout(layout)
    , m_mover(mover)
{
    if (!m_layout) {
        // Filled before the drum channels are set below, because channelsOf() hands out
        // one-element views of this table.
        m_own.resize(std::size_t(channelsPerPort * m_sequence.ports));
        std::iota(m_own.begin(), m_own.end(), 0);
    }
    // FluidSynth makes only its 10th channel a percussion one.
    for (int port = 0; port < m_sequence.ports; ++port)
        setDrums(port * channelsPerPort + drumChannelOfPort, true);
}

std::span<const int> SequenceSender::channelsOf(int channel) const
{
    if (m_layout)
        return m_layout->channelsOf(channel);
    return std::span<const int>(m_own).subspan(std::size_t(channel), 1);
}

std::span<const int> SequenceSender::send(const MidiSequence::Message &message)
{
    if (message.status == systemExclusive)
        return sysex(message);
    const std::span<const int> targets = m_layout ? m_layout->targets(message) : channelsOf(message.channel());
    for (int channel : targets) {
        if (!m_mover) {
            m_synth.sendTo(channel, message.status, message.data1, message.data2);
            continue;
        }
        // Asked for each target separately, as one may play drums while another is melodic. A
        // target whose note is left out still appears in the channels returned.
        if (const auto data1 = m_mover->move(m_synth, channel, message.status, message.data1, message.data2))
            m_synth.sendTo(channel, message.status, *data1, message.data2);
    }
    return targets;
}

std::span<const int> SequenceSender::sysex(const MidiSequence::Message &message)
{
    const std::span<const std::uint8_t> bytes(m_sequence.sysex.data() + message.sysexOffset, message.sysexSize);
    const SysexMeaning meaning = sysexMeaning(bytes);
    switch (meaning.kind) {
    case SysexMeaning::Kind::Reset:
        resetPort(message.port);
        return m_reset;
    case SysexMeaning::Kind::RhythmPart:
        // A Roland module's part, heard so only in a GS file.
        if (m_sequence.standard == MidiStandard::Gs)
            setDrums(message.port * channelsPerPort + meaning.channel, meaning.drums);
        // Outside a GS file the message is dropped here; it does not go on to FluidSynth either.
        return {};
    case SysexMeaning::Kind::Other:
        break;
    }
    if (message.port == 0)
        m_synth.sysex(bytes.data(), bytes.size());
    return {};
}

void SequenceSender::resetPort(int port)
{
    const int first = port * channelsPerPort;
    // The span send() returns for a reset views this list, so it holds only until the next reset.
    m_reset.clear();
    for (int channel = first; channel < first + channelsPerPort; ++channel)
        for (int synthChannel : channelsOf(channel))
            m_reset.push_back(synthChannel);
    if (m_sequence.ports == 1) {
        // Resetting everything is right only when no other port exists; with several, the others
        // must keep their state. Port 1 covers file channels 16 to 31.
        m_synth.resetAll();
    } else {
        for (int synthChannel : m_reset)
            m_synth.resetChannel(synthChannel);
    }
    // Comes after the reset, since a rhythm part message may have made this channel melodic
    // earlier.
    setDrums(first + drumChannelOfPort, true);
}

void SequenceSender::setDrums(int channel, bool drums)
{
    for (int synthChannel : channelsOf(channel)) {
        // A channel already of the wanted kind is left untouched, so repeating a setting does not
        // disturb it.
        if (m_synth.drums(synthChannel) == drums)
            continue;
        if (drums)
            m_synth.makeDrums(synthChannel);
        else
            m_synth.makeMelodic(synthChannel);
    }
}

} // namespace media
