#pragma once

#include "commandline/sidecar.h"
#include "media/synth/soundfont.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace media {
class SynthFactory;
}

namespace commandline {

// The SoundFonts --convert plays with: the one --soundfont names, or several
// stacked in the order given, or else MIDIWAV_SOUNDFONT, then the usual
// folders.
media::SoundFontSearch soundFontSearch(const QStringList &given);

// Why a SoundFont given cannot be opened, in French and naming it ("SoundFont
// b.sf2 : Aucun fichier ou dossier de ce type", "SoundFont f : pas un fichier
// ordinaire"); empty when each can, or when one alone is given and is not
// there (the search tells it). Told before anything is loaded: a FIFO or a
// device would keep the loader waiting.
QString givenSoundFontProblem(const QStringList &given);

// Records in `setup` every SoundFont of the factory's stack, each hashed
// through the file the synthesisers read, when there are several; the first
// one is setup.soundFont already. The path of one that cannot be read; empty
// when every one could be.
QString recordSoundFontStack(RenderingSetup &setup, const media::SynthFactory &factory);
// The same for SoundFonts each loaded alone, one of which plays each file
// (--random soundfont): `choices`' SoundFonts in order, the first one's the
// setup's own.
QString recordSoundFontChoices(RenderingSetup &setup, const std::vector<media::SynthFactory *> &choices);

} // namespace commandline
