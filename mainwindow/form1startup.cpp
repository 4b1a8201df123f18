#include "mainwindow/form1.h"

#include "mainwindow/browsing.h"
#include "mainwindow/soundfontproblem.h"
#include "mainwindow/volumecontrol.h"
#include "media/system/mediasystem.h"
#include "windows/placement.h"

#include <QLineEdit>

#include <memory>

void Form1::load(const QString &programDirectory)
{
    centreOnScreen(this);
    const ProgramFolders folders = m_conversion.load(programDirectory);
    m_readMe = folders.readMe;
    if (folders.directories.found)
        setWindowTitle(windowTitle() + QStringLiteral(" dans ") + folders.directories.chemin + QStringLiteral("Wav"));
}

void Form1::selectFiles(const QStringList &paths)
{
    m_browsing->selectFiles(paths);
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
