/*
 * Walks an Ogg file page by page, from one page's computed length to the next page's start. Each
 * page is read whole, because its checksum covers the body too, then patched in memory, and its
 * header alone is written back in place. Page sizes do not change, so the offsets stay true
 * throughout.
 */
#include "media/wav/oggpages.h"

#include "media/wav/savefile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace media {

namespace {

// Any number does for a file of one stream; these are the letters "midi".
constexpr std::uint32_t FixedSerial = 0x6964696d;

constexpr std::size_t HeaderBytes = 27;
constexpr std::size_t SerialAt = 14;
constexpr std::size_t ChecksumAt = 22;
constexpr std::size_t SegmentsAt = 26;

// The Ogg checksum: CRC-32 with the polynomial 0x04c11db7, not reflected,
// starting from 0.
std::uint32_t oggChecksum(const std::vector<unsigned char> &page)
{
    // Entry i is the remainder of byte i after eight shifts, which lets the loop below take a
    // whole byte at a time.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (unsigned char byte : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    return crc;
}

// Lowest byte first whatever the machine's own order: FixedSerial goes out as 6d 69 64 69.
void putLittleEndian(std::vector<unsigned char> &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

bool fixOggSerial(SaveFile &file)
{
    const qint64 end = file.size();
    std::vector<unsigned char> page;
    for (qint64 at = 0; at < end;) {
        page.resize(HeaderBytes);
        if (end - at < qint64(HeaderBytes) || !file.readAt(reinterpret_cast<char *>(page.data()), HeaderBytes, at)
            || std::memcmp(page.data(), "OggS", 4) != 0)
            return false;
        const std::size_t segments = page[SegmentsAt];
        page.resize(HeaderBytes + segments);
        if (!file.readAt(reinterpret_cast<char *>(page.data()) + HeaderBytes, qint64(segments),
                         at + qint64(HeaderBytes)))
            return false;
        // Each segment table entry is a length of 0 to 255, and their sum is the body: entries
        // 255, 255 and 10 make 520 bytes, so the page takes 27 + 3 + 520 = 550.
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += page[HeaderBytes + i];
        const std::size_t header = page.size();
        page.resize(header + body);
        if (!file.readAt(reinterpret_cast<char *>(page.data()) + header, qint64(body), at + qint64(header)))
            return false;
        putLittleEndian(page, SerialAt, FixedSerial);
        // The checksum is defined over the page with its own field zero, so the serial and this
        // zero must both be in place before it is computed.
        putLittleEndian(page, ChecksumAt, 0);
        putLittleEndian(page, ChecksumAt, oggChecksum(page));
        if (!file.seek(at) || file.write(reinterpret_cast<const char *>(page.data()), qint64(header)) != qint64(header))
            return false;
        at += qint64(page.size());
    }
    // Leaves the position at the end, as after writing the file, not behind the last header.
    return file.seek(end);
}

} // namespace media
