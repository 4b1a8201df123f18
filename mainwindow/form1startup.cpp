#include "mainwindow/form1.h"

#include "conversion/programfolders.h"
#include "mainwindow/browsing.h"
#include "mainwindow/soundfontproblem.h"
#include "mainwindow/volumecontrol.h"
#include "media/mediadevice.h"
#include "media/mediasystem.h"
#include "media/outputvolume.h"
#include "windows/placement.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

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

void Form1::followSoundFont(media::MediaSystem &media)
{
    // Read at the moment of asking: a run started while the SoundFont loads
    // learns at its first file that it turned out unusable, before the news
    // of it reaches the window.
    const auto problem = [&media] { return soundFontProblem(media.soundFontState(), media.soundFontSearch()); };
    m_conversion.setPlaybackCheck(problem);
    // The news may come long after the start-up: it is told only over the
    // start-up's own message, never over one that came since (a selection
    // count, a run's message); "Convertir" tells it then.
    auto startupStatusShown = std::make_shared<bool>(true);
    connect(m_text1, &QLineEdit::textChanged, this, [startupStatusShown] { *startupStatusShown = false; });
    const auto report = [this, problem, startupStatusShown] {
        const QString text = problem();
        if (!text.isEmpty() && *startupStatusShown)
            setStatus(text, conversion::Rouge);
    };
    connect(&media, &media::MediaSystem::soundFontStateChanged, this, report);
    report();
}

void Form1::sscommand9Click()
{
    startVolumeControl();
    hideSSCommand9();
}
