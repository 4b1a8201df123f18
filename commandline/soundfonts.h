#pragma once

#include "commandline/sidecar.h"
#include "media/synth/soundfont.h"

#include <QString>
#include <QStringList>

namespace media {
class SynthFactory;
}

namespace commandline {

// The SoundFonts --convert plays with: the one --soundfont names, or several
// stacked in the order given, or else MIDIWAV_SOUNDFONT, then the usual
// folders.
media::SoundFontSearch soundFontSearch(const QStringList &given);

// Why one of several SoundFonts given cannot be opened, in French and naming
// it ("SoundFont b.sf2 : Aucun fichier ou dossier de ce type"); empty when each
// can, or when one alone is given (the search tells it).
QString stackedSoundFontProblem(const QStringList &given);

// Records in `setup` every SoundFont of the factory's stack, each hashed
// through the file the synthesisers read, when there are several; the first
// one is setup.soundFont already. The path of one that cannot be read; empty
// when every one could be.
QString recordSoundFontStack(RenderingSetup &setup, const media::SynthFactory &factory);

} // namespace commandline
