#pragma once

#include "media/synth/soundfont.h"

#include <QString>

// The SoundFont last dropped onto the window, kept in the user's settings
// (QSettings, organisation and application "midiwav": on Linux
// $XDG_CONFIG_HOME/midiwav/midiwav.conf) for the next starts. The path is kept
// as its bytes.
QString savedSoundFont();
// False when the settings could not be written.
bool saveSoundFont(const QString &path);

// The window's SoundFont at start: the file `fromOption` (--soundfont) names,
// else MIDIWAV_SOUNDFONT's, else the one kept in the settings, else the usual
// folder's.
media::SoundFontSearch findWindowSoundFont(const QString &fromOption);
