/*
 * Builds MIDI files in memory, from single events up to a whole file, with an optional RIFF
 * wrapper. Track gathers events in a body, its chunk() frames them, and smf puts a header before
 * the framed tracks; rmid can then wrap the result. MIDI chunks carry big-endian sizes and RIFF
 * chunks little-endian ones, hence the two sets of helpers. Values are not validated, so malformed
 * files can be built as well.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Writes small MIDI files byte by byte for the reader's tests.
namespace miditest {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes &to, const Bytes &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

inline Bytes be32(std::uint32_t v)
{
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

inline Bytes le32(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Seven bits a byte, highest group first, with the top bit set on all but the last byte. 200
// becomes 0x81 0x48, and 0 still takes one byte. Above 0x0FFFFFFF it takes five bytes, one more
// than MIDI allows.
inline Bytes vlq(std::uint32_t v)
{
    Bytes out{std::uint8_t(v & 0x7F)};
    while (v >>= 7)
        out.insert(out.begin(), std::uint8_t(0x80 | (v & 0x7F)));
    return out;
}

// The id should be four characters. No pad byte follows an odd body, unlike in riffChunk.
inline Bytes chunk(const std::string &id, const Bytes &body)
{
    Bytes out(id.begin(), id.end());
    append(out, be32(std::uint32_t(body.size())));
    append(out, body);
    return out;
}

// The track count is written as given, whatever number of track chunks the caller appends.
inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    return chunk("MThd",
                 {std::uint8_t(format >> 8), std::uint8_t(format), std::uint8_t(tracks >> 8), std::uint8_t(tracks),
                  std::uint8_t(division >> 8), std::uint8_t(division)});
}

// The body of a track chunk, event by event.
class Track {
public:
    // The bytes go in as they are, so leaving out the status byte gives running status.
    Track &event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes)
    {
        append(m_body, vlq(delta));
        m_body.insert(m_body.end(), bytes);
        return *this;
    }
    Track &meta(std::uint32_t delta, std::uint8_t type, const Bytes &data)
    {
        append(m_body, vlq(delta));
        m_body.push_back(0xFF);
        m_body.push_back(type);
        append(m_body, vlq(std::uint32_t(data.size())));
        append(m_body, data);
        return *this;
    }
    // Keeps the low 24 bits: 500000 is stored as 0x07 0xA1 0x20.
    Track &tempo(std::uint32_t delta, std::uint32_t usPerQuarter)
    {
        return meta(delta, 0x51,
                    {std::uint8_t(usPerQuarter >> 16), std::uint8_t(usPerQuarter >> 8), std::uint8_t(usPerQuarter)});
    }
    // The length covers `data` alone; a closing 0xF7 is there only if the caller puts it in.
    Track &sysex(std::uint32_t delta, std::uint8_t status, const Bytes &data)
    {
        append(m_body, vlq(delta));
        m_body.push_back(status);
        append(m_body, vlq(std::uint32_t(data.size())));
        append(m_body, data);
        return *this;
    }
    // Not added by chunk() or smf, so a track without this call has no end event.
    Track &end(std::uint32_t delta) { return meta(delta, 0x2F, {}); }
    // No delta time is added: the bytes must bring their own.
    Track &raw(const Bytes &bytes)
    {
        append(m_body, bytes);
        return *this;
    }

    const Bytes &body() const { return m_body; }
    // Qualified because this member hides the free function of the same name.
    Bytes chunk() const { return miditest::chunk("MTrk", m_body); }

private:
    Bytes m_body;
};

inline Bytes smf(std::uint16_t format, std::uint16_t division, std::initializer_list<Track> tracks)
{
    Bytes out = header(format, std::uint16_t(tracks.size()), division);
    for (const Track &t : tracks)
        append(out, t.chunk());
    return out;
}

// A RIFF RMID form around an SMF, with other chunks before and after its data chunk.
inline Bytes rmid(const Bytes &smfBytes, const Bytes &before, const Bytes &after)
{
    Bytes form{'R', 'M', 'I', 'D'};
    append(form, before);
    Bytes data{'d', 'a', 't', 'a'};
    append(data, le32(std::uint32_t(smfBytes.size())));
    append(data, smfBytes);
    // The pad byte keeps the next chunk on an even offset. It is left out of the data size but
    // counted in the RIFF size: 23 bytes of SMF are declared as 23, yet add 32 to the form with
    // the 8-byte chunk header.
    if (smfBytes.size() % 2)
        data.push_back(0);
    append(form, data);
    append(form, after);
    Bytes out{'R', 'I', 'F', 'F'};
    append(out, le32(std::uint32_t(form.size())));
    append(out, form);
    return out;
}

// Makes whole, padded chunks fit for rmid's `before` and `after`.
inline Bytes riffChunk(const std::string &id, const Bytes &body)
{
    Bytes out(id.begin(), id.end());
    append(out, le32(std::uint32_t(body.size())));
    append(out, body);
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

} // namespace miditest
