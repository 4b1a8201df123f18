#pragma once

#include <cstdint>
#include <optional>

namespace media {

class SaveFile;

// What a decoder gives back of a lossy file: its float samples may pass full
// scale where the samples given to the encoder did not, and they clip where a
// player turns them into integers.
struct DecodedLevel {
    double peak = 0; // the largest magnitude, 1 for full scale
    std::int64_t beyondFullScale = 0; // samples above 1 in magnitude
};

// Decodes `file`, a whole Ogg Vorbis or MP3 file just written, with
// libsndfile (libvorbis, mpg123) as a player would; none when it cannot be read
// back.
std::optional<DecodedLevel> decodedLevel(const SaveFile &file);

} // namespace media
