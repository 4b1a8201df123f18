#pragma once

#include "media/synth/midisequence.h"

#include <span>
#include <vector>

namespace media {

class NoteMover;
class StemLayout;
class Synthesizer;

// Sends a file's messages to the synthesiser made for it (of the file's ports
// and standard), as its ports would hear them. A channel message goes to the
// synthesiser channels of its port's channel; the 10th channel of every port
// plays drums. A system-exclusive message goes to the port it was sent on:
// the resets and the GS rhythm part are carried out here on that port's
// channels (a reset of the only port is FluidSynth's own); the others go to
// FluidSynth, which addresses 16 channels, from the first port only. With a
// NoteMover, each channel message reaches each synthesiser channel as the
// mover moves it there.
class SequenceSender {
public:
    // Without a layout, synthesiser channel n is the file's channel n.
    SequenceSender(const MidiSequence &sequence, Synthesizer &synth, const StemLayout *layout,
                   NoteMover *mover = nullptr);

    // The synthesiser channels a channel message reached, or those a reset
    // silenced; none for any other system exclusive.
    std::span<const int> send(const MidiSequence::Message &message);

private:
    std::span<const int> channelsOf(int channel) const;
    std::span<const int> sysex(const MidiSequence::Message &message);
    void resetPort(int port);
    void setDrums(int channel, bool drums);

    const MidiSequence &m_sequence;
    Synthesizer &m_synth;
    const StemLayout *const m_layout;
    NoteMover *const m_mover;
    std::vector<int> m_own; // without a layout: each channel alone
    std::vector<int> m_reset; // the channels the last reset silenced
};

} // namespace media
