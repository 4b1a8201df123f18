#pragma once

#include "media/synth/soundfont.h"

#include <QString>

// What the user is told when there is no SoundFont to play with: none found, the
// one named (MIDIWAV_SOUNDFONT, --soundfont, the one kept from a drop) missing,
// or one that cannot be loaded. Empty while the SoundFont loads and once it
// has loaded.
QString soundFontProblem(media::SoundFontState state, const media::SoundFontSearch &search);

// What a SoundFont dropped onto the window tells: while it loads, once loaded
// (`kept`: in the settings for the next starts), when it cannot be loaded, and
// when it comes during a run.
QString soundFontLoading(const QString &path);
QString soundFontLoaded(const QString &path, bool kept);
QString soundFontRefused(const QString &path);
QString soundFontDuringRun(const QString &path);
