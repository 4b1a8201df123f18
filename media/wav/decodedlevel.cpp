/*
 * Measures a finished compressed file by decoding it whole. libsndfile pulls the bytes through the
 * callbacks, which read the SaveFile at the offset kept in Reading, and the loop folds each
 * decoded sample into a peak and a count.
 */
#include "media/wav/decodedlevel.h"

#include "media/wav/savefile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace media {

namespace {

// libsndfile reads the file through its descriptor, at a position of its own.
struct Reading {
    const SaveFile &file;
    qint64 position = 0;
};

sf_count_t readingLength(void *reading)
{
    return static_cast<Reading *>(reading)->file.size();
}

sf_count_t readingSeek(sf_count_t offset, int whence, void *data)
{
    auto *reading = static_cast<Reading *>(data);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = reading->position;
    else if (whence == SEEK_END)
        base = reading->file.size();
    // Compared by subtraction, so that a huge offset cannot overflow. In a 100-byte file, SEEK_END
    // with -10 passes and lands on 90, while +1 is refused.
    if (offset < -base || offset > reading->file.size() - base)
        return -1;
    reading->position = base + offset;
    return reading->position;
}

sf_count_t readingRead(void *bytes, sf_count_t count, void *data)
{
    auto *reading = static_cast<Reading *>(data);
    // Cut to what is left: at the end this gives 0, which libsndfile takes as end of file.
    const sf_count_t n = std::clamp<sf_count_t>(reading->file.size() - reading->position, 0, count);
    if (n > 0 && !reading->file.readAt(static_cast<char *>(bytes), n, reading->position))
        return 0;
    reading->position += n;
    return n;
}

sf_count_t readingWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t readingTell(void *reading)
{
    return static_cast<Reading *>(reading)->position;
}

} // namespace

std::optional<DecodedLevel> decodedLevel(const SaveFile &file)
{
    SF_VIRTUAL_IO io{readingLength, readingSeek, readingRead, readingWrite, readingTell};
    Reading reading{file};
    SF_INFO info{};
    SNDFILE *sndfile = sf_open_virtual(&io, SFM_READ, &info, &reading);
    if (!sndfile)
        return std::nullopt;
    DecodedLevel level;
    // sf_read_float() counts items, not frames, and wants a multiple of the channels: 8192 for
    // stereo.
    std::vector<float> block(std::size_t(std::max(info.channels, 1)) * 4096);
    sf_count_t got = 0;
    while ((got = sf_read_float(sndfile, block.data(), sf_count_t(block.size()))) > 0) {
        for (sf_count_t i = 0; i < got; ++i) {
            const double magnitude = std::abs(double(block[std::size_t(i)]));
            level.peak = std::max(level.peak, magnitude);
            level.beyondFullScale += magnitude > 1.0;
        }
    }
    // A decoding error ends the loop just as the end of the file does; only this tells them apart,
    // and it must come before sf_close() frees the handle.
    const bool read = sf_error(sndfile) == SF_ERR_NO_ERROR;
    sf_close(sndfile);
    if (!read)
        return std::nullopt;
    return level;
}

} // namespace media
