#include "mainwindow/form1.h"

#include "conversion/programfolders.h"
#include "mainwindow/browsing.h"
#include "mainwindow/volumecontrol.h"
#include "media/mediadevice.h"
#include "media/outputvolume.h"
#include "windows/placement.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>

void Form1::load(const QString &programDirectory)
{
    centreOnScreen(this);

    const ProgramFolders folders = programFolders(programDirectory);
    const ProgramDirectories &directories = folders.directories;
    m_readMe = folders.readMe;
    conversion::Variables &variables = m_conversion.variables();
    conversion::chemin = directories.chemin;
    if (!directories.found) {
        variables.chsamp.clear();
        setStatus(QStringLiteral("Erreur programme. Impossible de continuer"), conversion::Rouge);
        return;
    }
    variables.chsamp = directories.chsamp;
    setWindowTitle(windowTitle() + QStringLiteral(" dans ") + conversion::chemin + QStringLiteral("Wav"));
    conversion::effaceinfos(*this);
    variables.filtre = QStringLiteral("*.mid;*.rmi;*.mff;*.midi;*.kar");
    m_option[1]->setChecked(true);
    m_option[3]->setChecked(true);
    m_option[6]->setChecked(true);

    // From here on a step that fails is skipped without a word.
    // Installed, chemin may be a folder of the user's that is not there yet.
    QDir().mkpath(conversion::chemin + QStringLiteral("Wav"));
    initmidi();
    m_ssCommand[5]->setEnabled(false);
    m_ssCommand[8]->setEnabled(false);
    setStatus(QStringLiteral("Désactivez le microphone (bouton ci-contre)"), conversion::Rouge);
}

void Form1::selectFiles(const QStringList &paths)
{
    m_browsing->selectFiles(paths);
}

void Form1::initmidi()
{
    m_mmControl1.setNotify(false);
    m_mmControl1.setWait(false);
    // The synthesiser plays quietly until the first stop-all restores it.
    m_volume.midiOutSetVolume(1, 0x2D2D2D2D);
}

void Form1::reportMissingSoundFont(const QStringList &placesLookedAt)
{
    setStatus(QStringLiteral("Aucune SoundFont trouvée, conversion impossible. Cherchée dans : ")
                  + placesLookedAt.join(QStringLiteral(", ")),
              conversion::Rouge);
}

void Form1::reportUnusableSoundFont(const QString &path)
{
    setStatus(QStringLiteral("SoundFont illisible, conversion impossible : ") + path, conversion::Rouge);
}

void Form1::sscommand9Click()
{
    startVolumeControl();
    hideSSCommand9();
}
