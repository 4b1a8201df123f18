#pragma once

#include "media/synth/soundfont.h"

#include <QString>

// What the user is told when there is no SoundFont to play with: none found, the
// one MIDIWAV_SOUNDFONT names missing, or one that cannot be loaded. Empty while
// the SoundFont loads and once it has loaded.
QString soundFontProblem(media::SoundFontState state, const media::SoundFontSearch &search);
