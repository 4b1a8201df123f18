#include "media/midi/midifile.h"

#include "media/midi/miditrackparser.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <system_error>
#include <tuple>

namespace media {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kDefaultTempo = 500000; // µs per quarter note: 120 bpm
constexpr std::uint8_t kSetTempo = 0x51;
constexpr std::uint8_t kTimeSignature = 0x58;
// The shortest note a time signature's beat may be, as a power of two: 1/128.
constexpr std::uint8_t kShortestBeatPower = 7;
constexpr std::uint8_t kMidiPort = 0x21;
constexpr std::uint8_t kDeviceName = 0x09;

std::uint32_t be32(Bytes b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8)
        | std::uint32_t(b[at + 3]);
}

std::uint16_t be16(Bytes b, std::size_t at)
{
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t le32(Bytes b, std::size_t at)
{
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16)
        | (std::uint32_t(b[at + 3]) << 24);
}

bool hasId(Bytes b, std::size_t at, const char (&id)[5])
{
    return std::memcmp(b.data() + at, id, 4) == 0;
}

bool isChunkId(Bytes b, std::size_t at)
{
    return std::all_of(b.begin() + at, b.begin() + at + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// An .rmi file is a RIFF "RMID" form whose "data" chunk holds the Standard MIDI
// File; its other chunks (INFO lists, embedded SoundFonts) are skipped.
std::optional<Bytes> unwrapRmid(Bytes file)
{
    if (file.size() < 12 || !hasId(file, 0, "RIFF") || !hasId(file, 8, "RMID"))
        return file;
    const std::size_t formEnd = std::min<std::size_t>(file.size(), 8 + std::size_t(le32(file, 4)));
    std::size_t pos = 12;
    while (pos < formEnd && formEnd - pos >= 8) {
        const std::size_t size = le32(file, pos + 4);
        const std::size_t body = pos + 8;
        if (size > formEnd - body)
            return std::nullopt;
        if (hasId(file, pos, "data"))
            return file.subspan(body, size);
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}

// Time of a tick, exact to the nearest µs, from one of two time bases.
class TimeBase {
public:
    // Metrical time: a tempo map in µs per quarter note, division ticks per quarter.
    static TimeBase metrical(std::uint16_t division) { return TimeBase(division, 1); }
    // Time code: ticks per second = rate × ticks per frame, 29 standing for 29.97
    // (drop-frame, 30000/1001 frames per second).
    static TimeBase timecode(int framesPerSecond, int ticksPerFrame)
    {
        if (framesPerSecond == 29)
            return TimeBase(30000u * unsigned(ticksPerFrame), 1001 * 1000000u);
        return TimeBase(unsigned(framesPerSecond * ticksPerFrame), 1000000u);
    }

    bool isMetrical() const { return m_scale == 1; }

    // Sets the tempo map of the next conversions: (tick, µs per quarter) in the
    // order they apply; several changes on one tick leave the last one standing.
    void setTempoMap(const std::vector<std::pair<std::int64_t, std::uint32_t>> &changes)
    {
        m_segments.assign(1, Segment{0, 0, isMetrical() ? kDefaultTempo : 1});
        if (!isMetrical())
            return;
        for (const auto &[tick, tempo] : changes) {
            Segment &last = m_segments.back();
            if (tick == last.tick) {
                last.rate = tempo;
                continue;
            }
            const Wide start = last.start + Wide(tick - last.tick) * last.rate;
            m_segments.push_back(Segment{tick, start, tempo});
        }
    }

    // Ticks are given in non-decreasing order between calls to rewind().
    void rewind() { m_segment = 0; }

    // Where a tick stands in quarter notes: by the division, or at 120 bpm
    // for time code, which has no tempo.
    double quarter(std::int64_t tick, std::int64_t us) const
    {
        return isMetrical() ? double(tick) / double(m_divisor) : double(us) / kDefaultTempo;
    }

    // The tempo map as the file has it, from `offsetUs` and `offsetQuarter`
    // on; the tempo of time code is 120 bpm throughout.
    void appendTempoMap(std::vector<TempoChange> &map, std::int64_t offsetUs, double offsetQuarter) const
    {
        for (const Segment &s : m_segments) {
            const Wide us = (s.start * m_scale + m_divisor / 2) / m_divisor;
            if (us > Wide(std::numeric_limits<std::int64_t>::max() - offsetUs))
                return;
            const std::int64_t at = offsetUs + static_cast<std::int64_t>(us);
            map.push_back(
                TempoChange{at, offsetQuarter + quarter(s.tick, at - offsetUs), isMetrical() ? s.rate : kDefaultTempo});
        }
    }

    std::optional<std::int64_t> microseconds(std::int64_t tick)
    {
        // Found by halving rather than by walking: each of thousands of tracks
        // starts again at the first of millions of tempo changes.
        if (m_segment + 1 < m_segments.size() && m_segments[m_segment + 1].tick <= tick) {
            const auto after = std::upper_bound(m_segments.begin() + std::ptrdiff_t(m_segment) + 1, m_segments.end(),
                                                tick, [](std::int64_t t, const Segment &s) { return t < s.tick; });
            m_segment = std::size_t(after - m_segments.begin()) - 1;
        }
        const Segment &s = m_segments[m_segment];
        // In units of 1/m_divisor µs, with m_scale folding in the rate.
        const Wide units = (s.start + Wide(tick - s.tick) * s.rate) * m_scale;
        const Wide us = (units + m_divisor / 2) / m_divisor;
        if (us > Wide(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(us);
    }

private:
    using Wide = unsigned __int128;
    struct Segment {
        std::int64_t tick;
        Wide start; // time of the segment's first tick, in µs × division
        std::uint32_t rate; // µs per quarter (metrical), 1 (time code)
    };

    TimeBase(unsigned divisor, unsigned scale)
        : m_divisor(divisor)
        , m_scale(scale)
    {
    }

    Wide m_divisor;
    Wide m_scale;
    std::vector<Segment> m_segments;
    std::size_t m_segment = 0;
};

std::optional<TimeBase> timeBaseOf(std::uint16_t division)
{
    if (division & 0x8000) {
        const int rate = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if ((rate != 24 && rate != 25 && rate != 29 && rate != 30) || ticksPerFrame == 0)
            return std::nullopt;
        return TimeBase::timecode(rate, ticksPerFrame);
    }
    if (division == 0)
        return std::nullopt;
    return TimeBase::metrical(division);
}

using TempoMap = std::vector<std::pair<std::int64_t, std::uint32_t>>;

// Events still timed in ticks.
void addTempoChanges(const MidiTrack &track, const std::vector<std::uint8_t> &payload, TempoMap &map)
{
    for (const MidiEvent &e : track.events) {
        if (e.status != 0xFF || e.metaType != kSetTempo || e.payloadSize != 3)
            continue;
        const std::uint8_t *p = payload.data() + e.payloadOffset;
        map.emplace_back(e.timeUs, (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
    }
}

// Time signatures, still timed in ticks: (tick, numerator, denominator). One
// that cannot be (no beat in a bar, a beat shorter than 1/128) is left out.
using Signatures = std::vector<std::tuple<std::int64_t, int, int>>;

void addTimeSignatures(const MidiTrack &track, const std::vector<std::uint8_t> &payload, Signatures &signatures)
{
    for (const MidiEvent &e : track.events) {
        if (e.status != 0xFF || e.metaType != kTimeSignature || e.payloadSize < 2)
            continue;
        const std::uint8_t *p = payload.data() + e.payloadOffset;
        if (p[0] == 0 || p[1] > kShortestBeatPower)
            continue;
        signatures.emplace_back(e.timeUs, p[0], 1 << p[1]);
    }
}

// The signatures placed in quarter notes from `offsetQuarter` on, in the
// order of their ticks.
void placeTimeSignatures(Signatures signatures, TimeBase &base, double offsetQuarter,
                         std::vector<TimeSignature> &placed)
{
    std::stable_sort(signatures.begin(), signatures.end(),
                     [](const auto &a, const auto &b) { return std::get<0>(a) < std::get<0>(b); });
    base.rewind();
    for (const auto &[tick, numerator, denominator] : signatures) {
        const std::optional<std::int64_t> us = base.microseconds(tick);
        if (!us)
            return;
        placed.push_back(TimeSignature{offsetQuarter + base.quarter(tick, *us), numerator, denominator});
    }
}

// Turns one track's ticks into times, starting at offsetUs. Returns the time of
// its last event (offsetUs when it has none), or nothing if a time overflows.
std::optional<std::int64_t> placeTrack(MidiTrack &track, TimeBase &base, std::int64_t offsetUs)
{
    base.rewind();
    std::int64_t last = offsetUs;
    for (MidiEvent &e : track.events) {
        const auto us = base.microseconds(e.timeUs);
        if (!us || *us > std::numeric_limits<std::int64_t>::max() - offsetUs)
            return std::nullopt;
        e.timeUs = offsetUs + *us;
        last = e.timeUs;
    }
    return last;
}

bool isMeta(const MidiEvent &e, std::uint8_t type)
{
    return e.status == 0xFF && e.metaType == type && e.payloadSize > 0;
}

bool sentOnAPort(const MidiEvent &e)
{
    return e.status >= 0x80 && e.status != 0xFF;
}

bool isChannelEvent(const MidiEvent &e)
{
    return e.status >= 0x80 && e.status < 0xF0;
}

// The ports of a file as it numbers them: by its MIDI Port events, or, in a
// file without any, by its device names in the order they first appear.
class PortNumbers {
public:
    explicit PortNumbers(const MidiFile &file)
        : m_payload(file.payload)
    {
        bool named = false;
        for (const MidiTrack &track : file.tracks)
            for (const MidiEvent &e : track.events) {
                m_byNumber = m_byNumber || isMeta(e, kMidiPort);
                named = named || isMeta(e, kDeviceName);
            }
        if (m_byNumber || !named)
            return;
        for (const MidiTrack &track : file.tracks)
            for (const MidiEvent &e : track.events)
                if (isMeta(e, kDeviceName) && m_names.size() < kNamesKept)
                    m_names.try_emplace(nameOf(e), unsigned(m_names.size()));
    }

    // Some event names a port: without any, every event is on the first.
    bool any() const { return m_byNumber || !m_names.empty(); }

    // A track's first port: sequencers write it at the track's start, some
    // after the set-up they send at that same moment, which belongs to that
    // port too. Events earlier than it are on the first port.
    struct FirstNamed {
        std::size_t index = 0; // of the event that names it
        std::int64_t timeUs = 0;
        unsigned number = 0;
    };
    std::optional<FirstNamed> firstNamed(const MidiTrack &track) const
    {
        constexpr unsigned none = ~0u;
        for (std::size_t i = 0; i < track.events.size(); ++i)
            if (const unsigned number = after(track.events[i], none); number != none)
                return FirstNamed{i, track.events[i].timeUs, number};
        return std::nullopt;
    }

    // The port of a track's event `i` from `current` on, the set-up before
    // its first port as that port's.
    unsigned at(const MidiTrack &track, std::size_t i, const std::optional<FirstNamed> &first, unsigned current) const
    {
        if (first && i < first->index && track.events[i].timeUs == first->timeUs)
            return first->number;
        return after(track.events[i], current);
    }

    // The port a track's events go to from `e` on: `current` unless `e`
    // names another.
    unsigned after(const MidiEvent &e, unsigned current) const
    {
        if (m_byNumber)
            return isMeta(e, kMidiPort) ? m_payload[e.payloadOffset] : current;
        if (!isMeta(e, kDeviceName))
            return current;
        const auto found = m_names.find(nameOf(e));
        return found == m_names.end() ? kNamesKept : found->second;
    }

private:
    std::string nameOf(const MidiEvent &e) const
    {
        return std::string(m_payload.begin() + e.payloadOffset, m_payload.begin() + e.payloadOffset + e.payloadSize);
    }

    // Names beyond these share one port: ports fold onto far fewer anyway,
    // and a hostile file could name millions.
    static constexpr unsigned kNamesKept = 256;

    const std::vector<std::uint8_t> &m_payload;
    bool m_byNumber = false;
    std::map<std::string, unsigned> m_names;
};

// Sets each event's port and the file's count of ports: the port numbers
// that channel events are sent on, from 0 in their order. System exclusive
// sent on another number goes to the first port: a conductor track that
// names no port sends its resets to the file's music.
void assignPorts(MidiFile &file)
{
    const PortNumbers numbers(file);
    if (!numbers.any())
        return;
    std::map<unsigned, std::uint8_t> used;
    for (const MidiTrack &track : file.tracks) {
        const auto first = numbers.firstNamed(track);
        unsigned number = 0;
        bool counted = false; // `number` is in `used`
        for (std::size_t i = 0; i < track.events.size(); ++i) {
            const MidiEvent &e = track.events[i];
            if (const unsigned next = numbers.at(track, i, first, number); next != number) {
                number = next;
                counted = false;
            }
            if (isChannelEvent(e) && !counted) {
                used.try_emplace(number, 0);
                counted = true;
            }
        }
    }
    int index = 0;
    for (auto &[number, port] : used)
        port = std::uint8_t(index++ % maxMidiPorts);
    file.ports = std::clamp(index, 1, maxMidiPorts);
    const auto portOf = [&used](unsigned number) {
        const auto found = used.find(number);
        return found == used.end() ? std::uint8_t(0) : found->second;
    };
    for (MidiTrack &track : file.tracks) {
        const auto first = numbers.firstNamed(track);
        unsigned number = 0;
        std::uint8_t port = portOf(number);
        for (std::size_t i = 0; i < track.events.size(); ++i) {
            MidiEvent &e = track.events[i];
            if (const unsigned next = numbers.at(track, i, first, number); next != number) {
                number = next;
                port = portOf(number);
            }
            if (sentOnAPort(e))
                e.port = port;
        }
    }
}

std::optional<MidiFile> readSmf(Bytes smf)
{
    if (smf.size() < 14 || !hasId(smf, 0, "MThd"))
        return std::nullopt;
    const std::uint32_t headerSize = be32(smf, 4);
    if (headerSize < 6 || headerSize > smf.size() - 8)
        return std::nullopt;

    MidiFile file;
    file.format = be16(smf, 8);
    const std::uint16_t trackCount = be16(smf, 10);
    file.division = be16(smf, 12);
    if (file.format > 2 || trackCount == 0)
        return std::nullopt;
    auto base = timeBaseOf(file.division);
    if (!base)
        return std::nullopt;

    // Read the declared number of MTrk chunks, skipping chunks of other kinds;
    // anything after the last declared track is not looked at.
    std::size_t pos = 8 + std::size_t(headerSize);
    while (file.tracks.size() < trackCount) {
        if (smf.size() - pos < 8 || !isChunkId(smf, pos))
            return std::nullopt;
        const std::size_t size = be32(smf, pos + 4);
        const std::size_t body = pos + 8;
        if (size > smf.size() - body)
            return std::nullopt;
        if (hasId(smf, pos, "MTrk")) {
            const auto index = static_cast<std::uint16_t>(file.tracks.size());
            file.tracks.emplace_back();
            if (!detail::parseTrack(smf.subspan(body, size), index, file.tracks.back().events, file.payload))
                return std::nullopt;
        }
        pos = body + size;
    }
    assignPorts(file);

    if (file.format == 2) {
        // Independent sequences played one after another, each with its own
        // tempo map that starts again at 120 bpm.
        std::int64_t offset = 0;
        double offsetQuarter = 0;
        for (MidiTrack &track : file.tracks) {
            TempoMap map;
            addTempoChanges(track, file.payload, map);
            base->setTempoMap(map);
            Signatures signatures;
            addTimeSignatures(track, file.payload, signatures);
            base->appendTempoMap(file.tempoMap, offset, offsetQuarter);
            placeTimeSignatures(std::move(signatures), *base, offsetQuarter, file.timeSignatures);
            const std::int64_t lastTick = track.events.empty() ? 0 : track.events.back().timeUs;
            const auto end = placeTrack(track, *base, offset);
            if (!end)
                return std::nullopt;
            offsetQuarter += base->quarter(lastTick, *end - offset);
            offset = *end;
        }
        file.lengthUs = offset;
    } else {
        // One tempo map for all tracks, from Set Tempo events wherever they stand.
        TempoMap map;
        for (const MidiTrack &track : file.tracks)
            addTempoChanges(track, file.payload, map);
        std::stable_sort(map.begin(), map.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        base->setTempoMap(map);
        base->appendTempoMap(file.tempoMap, 0, 0);
        Signatures signatures;
        for (const MidiTrack &track : file.tracks)
            addTimeSignatures(track, file.payload, signatures);
        placeTimeSignatures(std::move(signatures), *base, 0, file.timeSignatures);
        for (MidiTrack &track : file.tracks) {
            const auto end = placeTrack(track, *base, 0);
            if (!end)
                return std::nullopt;
            file.lengthUs = std::max(file.lengthUs, *end);
        }
    }
    return file;
}

} // namespace

std::vector<MidiEvent> MidiFile::playbackOrder() const
{
    std::vector<MidiEvent> all;
    std::size_t count = 0;
    for (const MidiTrack &t : tracks)
        count += t.events.size();
    all.reserve(count);
    for (const MidiTrack &t : tracks)
        all.insert(all.end(), t.events.begin(), t.events.end());
    std::stable_sort(all.begin(), all.end(), [](const MidiEvent &a, const MidiEvent &b) {
        return a.timeUs != b.timeUs ? a.timeUs < b.timeUs : a.track < b.track;
    });
    return all;
}

std::optional<MidiFile> readMidiFile(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > maxMidiFileSize)
        return std::nullopt;
    const auto smf = unwrapRmid(bytes);
    if (!smf)
        return std::nullopt;
    return readSmf(*smf);
}

std::optional<MidiFile> readMidiFile(const std::filesystem::path &path)
{
    const std::optional<std::vector<std::uint8_t>> bytes = readMidiFileBytes(path);
    if (!bytes)
        return std::nullopt;
    return readMidiFile(std::span<const std::uint8_t>(*bytes));
}

std::optional<std::vector<std::uint8_t>> readMidiFileBytes(const std::filesystem::path &path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > maxMidiFileSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size))
        return std::nullopt;
    return bytes;
}

} // namespace media
