#include "media/midi/miditrackparser.h"

#include <cstddef>

namespace media::detail {

namespace {

constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kSysex = 0xF0;
constexpr std::uint8_t kSysexEscape = 0xF7;
constexpr std::uint8_t kEndOfTrack = 0x2F;

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    std::size_t remaining() const { return m_bytes.size() - m_pos; }

    bool byte(std::uint8_t &out)
    {
        if (atEnd())
            return false;
        out = m_bytes[m_pos++];
        return true;
    }

    std::uint8_t peek() const { return m_bytes[m_pos]; }

    // Variable-length quantity: at most four bytes (28 bits), as the file format allows.
    bool vlq(std::uint32_t &out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!byte(b))
                return false;
            out = (out << 7) | (b & 0x7Fu);
            if (!(b & 0x80u))
                return true;
        }
        return false;
    }

    bool take(std::uint32_t count, std::span<const std::uint8_t> &out)
    {
        if (count > remaining())
            return false;
        out = m_bytes.subspan(m_pos, count);
        m_pos += count;
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

int dataBytesOf(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

} // namespace

bool parseTrack(std::span<const std::uint8_t> chunk, std::uint16_t track, std::vector<MidiEvent> &events,
                std::vector<std::uint8_t> &payload)
{
    Reader in(chunk);
    // Every event takes two bytes at least, so this never grows; the pages
    // beyond the events really read are never touched.
    events.reserve(events.size() + chunk.size() / 2);
    std::int64_t tick = 0;
    // Running status survives meta and sysex events: the file format says they
    // cancel it, but files that rely on it exist and play everywhere, and a file
    // that obeys the rule reads the same either way.
    std::uint8_t running = 0;

    while (!in.atEnd()) {
        std::uint32_t delta = 0;
        if (!in.vlq(delta) || in.atEnd())
            return false;
        tick += delta;

        MidiEvent out;
        out.timeUs = tick;
        out.track = track;
        const std::uint8_t lead = in.peek();

        if (lead == kMeta || lead == kSysex || lead == kSysexEscape) {
            std::uint8_t skip = 0;
            in.byte(skip);
            out.status = lead;
            if (lead == kMeta && !in.byte(out.metaType))
                return false;
            std::uint32_t size = 0;
            std::span<const std::uint8_t> data;
            if (!in.vlq(size) || !in.take(size, data))
                return false;
            out.payloadOffset = static_cast<std::uint32_t>(payload.size());
            out.payloadSize = size;
            payload.insert(payload.end(), data.begin(), data.end());
            events.push_back(out);
            if (lead == kMeta && out.metaType == kEndOfTrack)
                return true;
            continue;
        }
        if (lead > 0xF0)
            return false;

        if (lead & 0x80) {
            running = lead;
            std::uint8_t skip = 0;
            in.byte(skip);
        } else if (running == 0) {
            return false;
        }
        out.status = running;
        const int count = dataBytesOf(running);
        if (!in.byte(out.data1) || (out.data1 & 0x80))
            return false;
        if (count == 2 && (!in.byte(out.data2) || (out.data2 & 0x80)))
            return false;
        events.push_back(out);
    }
    return true;
}

} // namespace media::detail
