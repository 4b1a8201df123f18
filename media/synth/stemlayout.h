#pragma once

#include "media/files/resultfiles.h"
#include "media/synth/midisequence.h"
#include "media/synth/synthesizer.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace media {

// "channel" or "track", as the command line and the sidecar name them; empty for None.
QString stemModeName(StemMode mode);
std::optional<StemMode> stemModeNamed(const QString &name);

// Where each message of a file goes on a synthesiser whose channels each
// sound in a group of their own (Synthesizer::createGrouped), and which
// channels make each stem.
//
// By channel, synthesiser channel n is MIDI channel n. By track, each
// (track, MIDI channel) pair that plays notes gets a channel of its own: the
// first pair of a MIDI channel keeps that channel's number, the others take
// the channels from 16 on. Notes go to their pair's channel; every other
// channel message (program, controllers, pitch bend, pressure) reaches every
// channel that plays its MIDI channel, as one device channel would hear it.
class StemLayout {
public:
    struct Stem {
        QString label; // "ch01" or "tr03-Piano", what its file name adds
        int channel = -1; // the MIDI channel from 0, by channel
        int track = -1; // the file's track from 0, by track
        QByteArray trackName; // as stored
        std::vector<int> synthChannels; // whose groups it sums, in this order
        std::vector<int> midiChannels; // the MIDI channels it plays, from 0
    };

    // Nothing when the file needs more channels than a synthesiser has groups.
    static std::optional<StemLayout> of(const MidiSequence &sequence, StemMode mode);

    // Channels, and groups, of the synthesiser.
    int groups() const { return m_groups; }
    const std::vector<Stem> &stems() const { return m_stems; }
    // Channels beyond the first 16 that play MIDI channel 10: FluidSynth makes
    // only the 10th a percussion channel itself.
    const std::vector<int> &drumChannels() const { return m_drums; }
    // The synthesiser channels a channel message reaches.
    std::span<const int> targets(const MidiSequence::Message &message) const;
    // The stem a synthesiser channel belongs to, or -1.
    int stemOf(int synthChannel) const;

private:
    int m_groups = 0;
    std::vector<Stem> m_stems;
    std::vector<int> m_drums;
    std::vector<std::vector<int>> m_channelTargets; // per MIDI channel
    // Per track, per MIDI channel: its pair's channel, or -1.
    std::vector<std::array<int, 16>> m_pairs;
    std::vector<int> m_stemOf; // per synthesiser channel
    std::vector<std::vector<int>> m_own; // per synthesiser channel: itself alone
};

// A track's name as text: UTF-8 when its bytes read so, else Latin-1, as
// older files have them.
QString trackNameText(const QByteArray &name);

// A track's name as a file name may carry it: letters and digits of ASCII
// (accents taken off), "-" and "_" kept; every other run of characters one
// "_"; no "_" at either end; at most 32 characters.
QString safeName(const QByteArray &name);

} // namespace media
