#pragma once

#include <QString>
#include <QStringList>

namespace media {

// Where the synthesiser's SoundFont comes from: the file MIDIWAV_SOUNDFONT names,
// and no other, when the variable is set (an empty value counts as unset);
// otherwise the system's default General MIDI SoundFont, then any other .sf2
// file beside it, in name order.
struct SoundFontSearch {
    QString path; // empty when none was found
    QStringList lookedAt; // every place tried, for the message shown to the user
    bool named = false; // the variable named the one place looked at
};

inline constexpr const char *soundFontVariable = "MIDIWAV_SOUNDFONT";
inline constexpr const char *soundFontDirectory = "/usr/share/sounds/sf2";

SoundFontSearch findSoundFont();
// The same search with the variable's value and the folder given.
SoundFontSearch findSoundFont(const QString &fromEnvironment, const QString &directory);

enum class SoundFontState {
    Loading, // being loaded in the background
    Loaded, // the sequencer can play
    Missing, // no SoundFont found
    Unusable, // found, but FluidSynth could not load it
};

} // namespace media
