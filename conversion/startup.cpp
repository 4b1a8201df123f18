#include "conversion/conversion.h"

#include "conversion/controls.h"
#include "conversion/filepatterns.h"
#include "media/devices/mediadevice.h"
#include "media/devices/outputvolume.h"

#include <QDir>

namespace conversion {

namespace {

// The synthesiser plays quietly until the first stop-all restores it.
constexpr quint32 quietMidiVolume = 0x2D2D2D2D;

} // namespace

ProgramFolders Conversion::load(const QString &programDirectory)
{
    const ProgramFolders folders = programFolders(programDirectory);
    const ProgramDirectories &directories = folders.directories;
    m_vars.chemin = directories.chemin;
    if (!directories.found) {
        m_vars.chsamp.clear();
        m_controls.setStatus(QStringLiteral("Erreur programme. Impossible de continuer"), Rouge);
        return folders;
    }
    m_vars.chsamp = directories.chsamp;
    effaceinfos(m_controls);
    m_vars.filtre = midiFilePatterns();
    m_controls.chooseOption(Option::Mono);
    m_controls.chooseOption(Option::Bits8);
    m_controls.chooseOption(Option::Rate22);

    // From here on a step that fails is skipped without a word.
    // Installed, chemin may be a folder of the user's that is not there yet.
    QDir().mkpath(resultsFolder());
    initmidi();
    m_controls.setButtonEnabled(Button::Abandon, false);
    m_controls.setButtonEnabled(Button::Ecouter, false);
    m_controls.setStatus(QStringLiteral("Désactivez le microphone (bouton ci-contre)"), Rouge);
    return folders;
}

void Conversion::initmidi()
{
    m_mmControl1.setNotify(false);
    m_mmControl1.setWait(false);
    m_volume.midiOutSetVolume(media::OutputVolume::midiDevice, quietMidiVolume);
}

} // namespace conversion
