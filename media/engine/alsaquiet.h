#pragma once

namespace media {

// ALSA prints its own errors to the terminal when there is no sound card,
// before SDL can tell the program; the program says it once in its own words.
void silenceAlsaErrors();

} // namespace media
