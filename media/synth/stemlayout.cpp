/*
 * Plans how one rendering is split into stems, and names their files. StemLayout::of() finds which
 * tracks strike notes on which MIDI channels, gives each such pair a synthesiser channel, and
 * fills the tables from which targets() routes a message and stemOf() leads from a synthesiser
 * channel to its stem. The text functions build labels and paths and recognise them again, so the
 * writing and the reading side must change together.
 */
#include "media/synth/stemlayout.h"

#include <QStringDecoder>

#include <algorithm>

namespace media {

namespace {

constexpr int midiChannels = 16;
constexpr int drumChannel = 9;
constexpr int longestSafeName = 32;

// Polyphonic key pressure (0xA0) counts as well: it acts on one sounding note, so it must reach
// the channel where that note was struck.
bool isNote(std::uint8_t status)
{
    const int kind = status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

bool strikes(const MidiSequence::Message &message)
{
    return (message.status & 0xF0) == 0x90 && message.data2 > 0;
}

QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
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
    // StemMode::None is not tried, so its empty name is not accepted as a mode.
    for (StemMode mode : {StemMode::Channel, StemMode::Track})
        if (name == stemModeName(mode))
            return mode;
    return std::nullopt;
}

std::optional<StemLayout> StemLayout::of(const MidiSequence &sequence, StemMode mode)
{
    StemLayout layout;
    // At least one row, so that a sequence without track names still has a place for track 0.
    const std::size_t tracks = std::max<std::size_t>(sequence.trackNames.size(), 1);
    // Which (track, channel) pairs strike notes, in the file's track order.
    std::vector<std::array<bool, midiChannels>> plays(tracks);
    for (auto &row : plays)
        row.fill(false);
    for (const MidiSequence::Message &message : sequence.messages)
        if (strikes(message) && message.track < tracks)
            plays[message.track][message.status & 0x0F] = true;

    layout.m_pairs.resize(tracks);
    for (auto &row : layout.m_pairs)
        row.fill(-1);
    std::array<std::vector<int>, midiChannels> channelsOf; // synthesiser channels per MIDI channel
    int next = midiChannels; // the next channel beyond the first 16
    int highest = -1;
    // The first track that strikes on a channel keeps the channel's own number, and in track mode
    // the later ones get numbers from 16 on. With tracks 0 and 2 on channel 0, and tracks 1 and 2
    // on channel 9, the pairs get 0, 16, 9 and 17, and 17 is noted as a drum channel.
    for (int channel = 0; channel < midiChannels; ++channel) {
        for (std::size_t track = 0; track < tracks; ++track) {
            if (!plays[track][std::size_t(channel)])
                continue;
            int synthChannel = channel;
            if (mode == StemMode::Track && !channelsOf[std::size_t(channel)].empty()) {
                synthChannel = next++;
                if (channel == drumChannel)
                    layout.m_drums.push_back(synthChannel);
            }
            // In channel mode the tracks share one synthesiser channel, which must be listed once,
            // or a controller would be sent to it twice.
            if (channelsOf[std::size_t(channel)].empty() || synthChannel != channel)
                channelsOf[std::size_t(channel)].push_back(synthChannel);
            layout.m_pairs[track][std::size_t(channel)] = synthChannel;
            highest = std::max(highest, synthChannel);
        }
    }
    // Groups are counted up to the highest channel used, gaps included: channels 0 and 9 alone
    // need 10.
    layout.m_groups = std::max(highest + 1, 1);
    if (layout.m_groups > Synthesizer::maxGroups)
        return std::nullopt;

    // A MIDI channel that strikes no note keeps its own number: its messages
    // still change the synthesiser's state, though nothing sounds there.
    for (int channel = 0; channel < midiChannels; ++channel) {
        std::vector<int> &targets = channelsOf[std::size_t(channel)];
        if (targets.empty())
            targets.push_back(channel);
        layout.m_channelTargets.push_back(targets);
    }
    // Silent MIDI channels above the highest group are still targets, so the tables cover at least
    // 16 channels.
    const int synthChannels = std::max(layout.m_groups, midiChannels);
    layout.m_own.resize(std::size_t(synthChannels));
    // One-element lists kept in the layout, so that targets() can return a span over one; the span
    // is valid only as long as the layout.
    for (int c = 0; c < synthChannels; ++c)
        layout.m_own[std::size_t(c)] = {c};
    layout.m_stemOf.assign(std::size_t(synthChannels), -1);

    const auto addStem = [&layout](Stem stem) {
        // The index is the number of stems so far, so it must be stored before the stem is added.
        for (int c : stem.synthChannels)
            layout.m_stemOf[std::size_t(c)] = int(layout.m_stems.size());
        layout.m_stems.push_back(std::move(stem));
    };
    if (mode == StemMode::Channel) {
        for (int channel = 0; channel < midiChannels; ++channel) {
            const bool played = std::any_of(plays.begin(), plays.end(),
                                            [channel](const auto &row) { return row[std::size_t(channel)]; });
            if (played)
                addStem({QStringLiteral("ch") + twoDigits(channel + 1), channel, -1, {}, {channel}, {channel}});
        }
    } else {
        for (std::size_t track = 0; track < tracks; ++track) {
            Stem stem;
            stem.track = int(track);
            stem.trackName = track < sequence.trackNames.size() ? sequence.trackNames[track] : QByteArray();
            for (int channel = 0; channel < midiChannels; ++channel)
                if (const int c = layout.m_pairs[track][std::size_t(channel)]; c >= 0) {
                    stem.synthChannels.push_back(c);
                    stem.midiChannels.push_back(channel);
                }
            // A track that strikes nothing makes no stem but still uses up its number: the third
            // track is tr03 even when the second is silent.
            if (stem.synthChannels.empty())
                continue;
            const QString name = safeName(stem.trackName);
            stem.label = QStringLiteral("tr") + twoDigits(int(track) + 1) + (name.isEmpty() ? QString() : u'-' + name);
            addStem(std::move(stem));
        }
    }
    return layout;
}

// A note goes to its own track's channel alone, while controllers, programs and the like go to
// each synthesiser channel that stands for the MIDI channel, since the tracks share its state. A
// note-off from a track that strikes nothing there also goes to them all, as it may end another
// track's note. For channel messages only: 0xF0 would be read as channel 0.
std::span<const int> StemLayout::targets(const MidiSequence::Message &message) const
{
    const int channel = message.status & 0x0F;
    if (isNote(message.status) && message.track < m_pairs.size())
        if (const int own = m_pairs[message.track][std::size_t(channel)]; own >= 0)
            return m_own[std::size_t(own)];
    return m_channelTargets[std::size_t(channel)];
}

int StemLayout::stemOf(int synthChannel) const
{
    return synthChannel >= 0 && std::size_t(synthChannel) < m_stemOf.size() ? m_stemOf[std::size_t(synthChannel)] : -1;
}

QString trackNameText(const QByteArray &name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(name);
    // Latin-1 gives a character for each byte, so a name that is not valid UTF-8 still yields
    // text.
    return utf8.hasError() ? QString::fromLatin1(name) : text;
}

QString safeName(const QByteArray &name)
{
    // Decomposition splits an accented letter into its base and a mark, and the loop drops the
    // mark without leaving a gap: "Café & Bar!" becomes "Cafe_Bar".
    const QString text = trackNameText(name).normalized(QString::NormalizationForm_KD);
    QString safe;
    bool gap = false;
    for (const QChar c : std::as_const(text)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const bool kept = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_');
        if (kept) {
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
    // A gap and a letter are added together, so 31 characters can become 33. The cut may then
    // leave the underscore last, which is why trimming comes after it.
    safe.truncate(longestSafeName);
    while (safe.endsWith(u'_'))
        safe.chop(1);
    while (safe.startsWith(u'_'))
        safe.remove(0, 1);
    return safe;
}

QString stemPath(const QString &result, const QString &label)
{
    const qsizetype slash = result.lastIndexOf(u'/');
    const qsizetype dot = result.lastIndexOf(u'.');
    // True without a dot, with the last dot in a folder's name, and for a name that only starts
    // with one: "/a/.wav" becomes "/a/.wav.ch01", but "/a/song.wav" becomes "/a/song.ch01.wav".
    if (dot <= slash + 1)
        return result + u'.' + label;
    return result.left(dot) + u'.' + label + result.mid(dot);
}

bool isStemLabel(QStringView label, StemMode mode)
{
    const QStringView prefix = mode == StemMode::Channel ? u"ch" : u"tr";
    if (mode == StemMode::None || !label.startsWith(prefix))
        return false;
    const QStringView rest = label.sliced(prefix.size());
    const qsizetype digits =
        std::find_if(rest.begin(), rest.end(), [](QChar c) { return !c.isDigit() || c.unicode() >= 0x80; })
        - rest.begin();
    // The number as twoDigits writes it, and no other way.
    bool ok = false;
    const int number = rest.first(digits).toInt(&ok);
    // Takes "01" and "100" but not "1" or "001". Without digits toInt() fails, which refuses the
    // label too.
    if (!ok || number < 1 || twoDigits(number) != rest.first(digits))
        return false;
    const QStringView name = rest.sliced(digits);
    if (mode == StemMode::Channel)
        return name.isEmpty() && number <= midiChannels;
    if (name.isEmpty())
        return true;
    const QStringView safe = name.sliced(1);
    const auto kept = [](QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_'); };
    return name.front() == u'-' && !safe.isEmpty() && safe.size() <= longestSafeName
        && std::all_of(safe.begin(), safe.end(), kept) && !safe.startsWith(u'_') && !safe.endsWith(u'_');
}

std::optional<QString> stemOwner(const QString &path, StemMode mode)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash + 1)
        return std::nullopt;
    // The label lies between the last two dots of the file's name: "/a/song.ch01.wav" gives "ch01"
    // and the owner "/a/song.wav".
    const qsizetype labelDot = path.lastIndexOf(u'.', dot - 1);
    if (labelDot <= slash)
        return std::nullopt;
    const QString label = path.mid(labelDot + 1, dot - labelDot - 1);
    if (!isStemLabel(label, mode))
        return std::nullopt;
    const QString owner = path.left(labelDot) + path.mid(dot);
    // Building the path again refuses names that stemPath() would write otherwise: "/a/.ch01.wav"
    // gives the owner "/a/.wav", whose stem is "/a/.wav.ch01".
    if (stemPath(owner, label) != path)
        return std::nullopt;
    return owner;
}

} // namespace media
