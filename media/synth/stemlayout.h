#pragma once

#include "media/files/resultfiles.h"
#include "media/synth/midisequence.h"
#include "media/synth/synthesizer.h"

#include <QByteArray>
#include <QString>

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
// A file's channels are numbered on across its ports: port p's channel c is
// channel 16p + c (MidiSequence::Message::channel()). By channel, synthesiser
// channel n is the file's channel n. By track, each (track, channel) pair
// that plays notes gets a synthesiser channel of its own: the first pair of a
// channel keeps that channel's number, the others take the channels after
// the file's. Notes go to their pair's channel; every other channel message
// (program, controllers, pitch bend, pressure) reaches every synthesiser
// channel that plays its channel, as one device channel would hear it.
class StemLayout {
public:
    struct Stem {
        QString label; // "ch01", "p2ch01" or "tr03-Piano", what its file name adds
        int channel = -1; // the file's channel from 0, by channel
        int track = -1; // the file's track from 0, by track
        QByteArray trackName; // as stored
        std::vector<int> synthChannels; // whose groups it sums, in this order
        std::vector<int> midiChannels; // the file's channels it plays, from 0
    };

    // Nothing when the file needs more channels than a synthesiser has groups.
    static std::optional<StemLayout> of(const MidiSequence &sequence, StemMode mode);

    // Channels, and groups, of the synthesiser.
    int groups() const { return m_groups; }
    const std::vector<Stem> &stems() const { return m_stems; }
    // The synthesiser channels a channel message reaches.
    std::span<const int> targets(const MidiSequence::Message &message) const;
    // The synthesiser channels that play the file's channel `channel`.
    std::span<const int> channelsOf(int channel) const;
    // The stem a synthesiser channel belongs to, or -1.
    int stemOf(int synthChannel) const;

private:
    int m_groups = 0;
    std::vector<Stem> m_stems;
    std::vector<std::vector<int>> m_channelTargets; // per channel of the file
    // Per track, per channel of the file: its pair's channel, or -1.
    std::vector<std::vector<int>> m_pairs;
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
