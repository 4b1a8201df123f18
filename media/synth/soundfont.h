#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace media {

// Who named the SoundFont the synthesiser plays with, when one was named.
enum class SoundFontChooser {
    Variable, // MIDIWAV_SOUNDFONT
    Option, // --soundfont on the command line
    Setting, // the one last dropped onto the window, kept in the user's settings
};

// Where the synthesiser's SoundFont comes from: the file named, and no other,
// when one is named (see SoundFontChoices); otherwise the system's folders in
// turn, each for its default General MIDI SoundFont, then any other SoundFont
// of its kind beside it, in name order.
struct SoundFontSearch {
    QString path; // empty when none was found
    QStringList lookedAt; // every place tried, for the message shown to the user
    bool named = false; // a file was named: the one place looked at
    SoundFontChooser namedBy = SoundFontChooser::Variable; // who named it
    // SoundFonts stacked under `path`, in the order given (--soundfont given
    // several times with --convert): a preset `path` lacks plays from the
    // first of them that has it.
    QStringList stacked = {};
};

inline constexpr const char *soundFontVariable = "MIDIWAV_SOUNDFONT";

// A folder searched when nothing is named, and the extension of the
// SoundFonts it holds ("sf2"): "default-GM." + extension first, then the others.
struct SoundFontFolder {
    QString path;
    QString extension;
};

// Debian's folders: the .sf2 one first, so that a machine that has both kinds
// keeps the SoundFont it played before the .sf3 one was searched.
std::vector<SoundFontFolder> systemSoundFontFolders();

// What may name the SoundFont, strongest first; an empty one names nothing.
// Paths are carried as media/files/filename.h says.
struct SoundFontChoices {
    QString option; // --soundfont
    QString variable; // MIDIWAV_SOUNDFONT
    QString setting; // kept by the window
    std::vector<SoundFontFolder> folders = systemSoundFontFolders(); // searched when nothing is named
};

// MIDIWAV_SOUNDFONT, then the usual folders.
SoundFontSearch findSoundFont();
// The same search with the variable's value and one folder of .sf2 files.
SoundFontSearch findSoundFont(const QString &fromEnvironment, const QString &directory);
SoundFontSearch findSoundFont(const SoundFontChoices &choices);
// MIDIWAV_SOUNDFONT as its bytes; empty when unset.
QString soundFontFromEnvironment();

enum class SoundFontState {
    Loading, // being loaded in the background
    Loaded, // the sequencer can play
    Missing, // no SoundFont found
    Unusable, // found, but FluidSynth could not load it
};

} // namespace media
