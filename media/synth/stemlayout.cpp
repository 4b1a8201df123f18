/*
 * Works out once, from a whole MIDI sequence, which synthesiser channels sound which notes, then
 * answers routing questions from the tables it built. A first pass marks the track and channel
 * pairs that strike notes; a second numbers them, and the stems are made from those numbers.
 * Playback then needs only lookups: a message gives its target channels, a synthesiser channel
 * gives its stem. Track names are turned into ASCII text for the stem labels.
 */
#include "media/synth/stemlayout.h"

#include <QStringDecoder>

#include <algorithm>

namespace media {

namespace {

// Key pressure counts as a note message because it concerns one key, so it must follow that key's
// note to the same channel.
bool isNote(std::uint8_t status)
{
    const int kind = status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

// A note-on of velocity 0 is a note-off in MIDI, so it gives a pair no channel.
bool strikes(const MidiSequence::Message &message)
{
    return (message.status & 0xF0) == 0x90 && message.data2 > 0;
}

} // namespace

QString stemModeName(StemMode mode)
{
    switch (mode) {
    case StemMode::Channel:
        return QStringLiteral("channel");
    case StemMode::Track:
        return QStringLiteral("track");
    case StemMode::None:
        break;
    }
    return {};
}

std::optional<StemMode> stemModeNamed(const QString &name)
{
    // None is left out, so an empty name gives nothing rather than matching None's empty name.
    for (StemMode mode : {StemMode::Channel, StemMode::Track})
        if (name == stemModeName(mode))
            return mode;
    return std::nullopt;
}

std::optional<StemLayout> StemLayout::of(const MidiSequence &sequence, StemMode mode)
{
    StemLayout layout;
    // At least one row, so that a sequence without track names still has its track 0 counted.
    const std::size_t tracks = std::max<std::size_t>(sequence.trackNames.size(), 1);
    const int fileChannels = channelsPerPort * sequence.ports;
    // Which (track, channel) pairs strike notes, in the file's track order.
    std::vector<std::vector<bool>> plays(tracks, std::vector<bool>(std::size_t(fileChannels), false));
    for (const MidiSequence::Message &message : sequence.messages)
        if (strikes(message) && message.track < tracks && message.channel() < fileChannels)
            plays[message.track][std::size_t(message.channel())] = true;

    layout.m_pairs.assign(tracks, std::vector<int>(std::size_t(fileChannels), -1));
    // The synthesiser channels of each channel of the file.
    auto synthChannelsOf = std::vector<std::vector<int>>(std::size_t(fileChannels));
    int next = fileChannels; // the next channel beyond the file's
    int highest = -1;
    // The first track to strike on a channel keeps its number. By track, in a file of one port, if
    // tracks 0 and 2 both strike on channel 0, track 0 gets 0 and track 2 gets 16.
    for (int channel = 0; channel < fileChannels; ++channel) {
        for (std::size_t track = 0; track < tracks; ++track) {
            if (!plays[track][std::size_t(channel)])
                continue;
            int synthChannel = channel;
            if (mode == StemMode::Track && !synthChannelsOf[std::size_t(channel)].empty())
                synthChannel = next++;
            // By channel, several tracks share one number; it is listed once, or each controller
            // would be sent to it repeatedly.
            if (synthChannelsOf[std::size_t(channel)].empty() || synthChannel != channel)
                synthChannelsOf[std::size_t(channel)].push_back(synthChannel);
            layout.m_pairs[track][std::size_t(channel)] = synthChannel;
            highest = std::max(highest, synthChannel);
        }
    }
    // Groups run up to the highest number in use, gaps included: notes on channel 9 alone make 10
    // groups.
    layout.m_groups = std::max(highest + 1, 1);
    if (layout.m_groups > Synthesizer::maxGroups)
        return std::nullopt;

    // A channel that strikes no note keeps its own number: its messages
    // still change the synthesiser's state, though nothing sounds there.
    for (int channel = 0; channel < fileChannels; ++channel) {
        std::vector<int> &targets = synthChannelsOf[std::size_t(channel)];
        if (targets.empty())
            targets.push_back(channel);
        layout.m_channelTargets.push_back(targets);
    }
    // Silent channels may lie above the groups, such as channel 12 with 10 groups, and the tables
    // must cover them too.
    const int synthChannels = std::max(layout.m_groups, fileChannels);
    layout.m_own.resize(std::size_t(synthChannels));
    // Lists of one, kept here so that targets() can return a span that lives as long as the
    // layout.
    for (int c = 0; c < synthChannels; ++c)
        layout.m_own[std::size_t(c)] = {c};
    layout.m_stemOf.assign(std::size_t(synthChannels), -1);

    const auto addStem = [&layout](Stem stem) {
        // The size before the push is the index the new stem will have.
        for (int c : stem.synthChannels)
            layout.m_stemOf[std::size_t(c)] = int(layout.m_stems.size());
        layout.m_stems.push_back(std::move(stem));
    };
    if (mode == StemMode::Channel) {
        for (int channel = 0; channel < fileChannels; ++channel) {
            const bool played = std::any_of(plays.begin(), plays.end(),
                                            [channel](const auto &row) { return row[std::size_t(channel)]; });
            if (played)
                addStem({channelStemLabel(channel), channel, -1, {}, {channel}, {channel}});
        }
    } else {
        for (std::size_t track = 0; track < tracks; ++track) {
            Stem stem;
            stem.track = int(track);
            stem.trackName = track < sequence.trackNames.size() ? sequence.trackNames[track] : QByteArray();
            for (int channel = 0; channel < fileChannels; ++channel)
                if (const int c = layout.m_pairs[track][std::size_t(channel)]; c >= 0) {
                    stem.synthChannels.push_back(c);
                    stem.midiChannels.push_back(channel);
                }
            // A track without notes makes no stem, but the labels still count it.
            if (stem.synthChannels.empty())
                continue;
            const QString name = safeName(stem.trackName);
            stem.label = QStringLiteral("tr") + stemNumber(int(track) + 1) + (name.isEmpty() ? QString() : u'-' + name);
            addStem(std::move(stem));
        }
    }
    return layout;
}

std::span<const int> StemLayout::targets(const MidiSequence::Message &message) const
{
    const int channel = message.channel();
    // A note message whose pair never strikes, such as a stray note-off, has -1 here and goes to
    // every synthesiser channel of its channel.
    if (isNote(message.status) && message.track < m_pairs.size())
        if (const int own = m_pairs[message.track][std::size_t(channel)]; own >= 0)
            return m_own[std::size_t(own)];
    return channelsOf(channel);
}

std::span<const int> StemLayout::channelsOf(int channel) const
{
    return m_channelTargets[std::size_t(channel)];
}

int StemLayout::stemOf(int synthChannel) const
{
    return synthChannel >= 0 && std::size_t(synthChannel) < m_stemOf.size() ? m_stemOf[std::size_t(synthChannel)] : -1;
}

QString trackNameText(const QByteArray &name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on this assignment, so hasError() has to be asked after it.
    const QString text = utf8.decode(name);
    return utf8.hasError() ? QString::fromLatin1(name) : text;
}

QString safeName(const QByteArray &name)
{
    // Decomposing splits an accented letter into its base letter and a mark, which the loop drops
    // without opening a gap.
    const QString text = trackNameText(name).normalized(QString::NormalizationForm_KD);
    QString safe;
    bool gap = false;
    for (const QChar c : std::as_const(text)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const bool kept = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_');
        if (kept) {
            // A gap is written only when a kept character follows: "Grand Piano (L)" becomes
            // "Grand_Piano_L", with nothing for the last bracket.
            if (gap && !safe.isEmpty())
                safe += u'_';
            gap = false;
            safe += c;
        } else {
            gap = true;
        }
        if (safe.size() >= longestSafeName)
            break;
    }
    // One step can add two characters and overshoot by one; the cut may then leave "_" last, so
    // trimming comes after it.
    safe.truncate(longestSafeName);
    while (safe.endsWith(u'_'))
        safe.chop(1);
    while (safe.startsWith(u'_'))
        safe.remove(0, 1);
    return safe;
}

} // namespace media
