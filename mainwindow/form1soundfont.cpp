#include "mainwindow/form1.h"

#include "mainwindow/drops.h"
#include "mainwindow/soundfontproblem.h"
#include "mainwindow/soundfontsetting.h"
#include "media/files/filename.h"
#include "media/synth/soundfontfile.h"
#include "media/system/mediasystem.h"

#include <QDropEvent>
#include <QLineEdit>

#include <cerrno>
#include <utility>

namespace {

// The kinds FluidSynth reads: DLS is taken, so that the window says why it
// is refused.
bool isSoundFontName(const QString &path)
{
    const QString name = media::fileNameOf(path);
    for (const char *extension : {".sf2", ".sf3", ".dls"}) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

void Form1::followSoundFont(media::MediaSystem &media)
{
    m_media = &media;
    // Read at the moment of asking: a run started while the SoundFont loads
    // learns at its first file that it turned out unusable, before the news
    // of it reaches the window.
    m_soundFontProblem = [&media] { return soundFontProblem(media.soundFontState(), media.soundFontSearch()); };
    m_conversion.setPlaybackCheck(m_soundFontProblem);
    setAcceptDrops(true);
    // The status line would take a dropped file's name as text.
    m_text1->setAcceptDrops(false);
    connect(&media, &media::MediaSystem::soundFontStateChanged, this, &Form1::soundFontSettled);
    soundFontSettled();
}

void Form1::soundFontSettled()
{
    // The state is read now, not taken from the news: news of a load that a
    // drop has replaced since may still be on its way.
    if (!m_media || m_media->soundFontState() == media::SoundFontState::Loading)
        return;
    if (!m_droppedSoundFont.isEmpty()) {
        const QString dropped = std::exchange(m_droppedSoundFont, QString());
        const bool loaded = m_media->soundFontState() == media::SoundFontState::Loaded
            && m_media->soundFontRefused().isEmpty() && m_media->soundFontSearch().path == dropped;
        if (loaded)
            showStatus(soundFontLoaded(dropped, saveSoundFont(dropped)), conversion::Bleu);
        else
            showStatus(soundFontRefused(dropped), conversion::Rouge);
        return;
    }
    // A run tells the problem itself, when its first file cannot play.
    if (const QString problem = m_soundFontProblem(); !problem.isEmpty() && !m_conversion.runUnderWay())
        showStatus(problem, conversion::Rouge);
}

QString Form1::draggedSoundFont(const QDropEvent &event) const
{
    if (!m_media)
        return QString();
    // By the rule --convert and the search follow: a folder, a FIFO or a
    // device named so is no SoundFont. A file that cannot be read, or a DLS
    // file, is taken, so that the window says why it is not loaded.
    for (const QString &path : droppedPaths(event.mimeData())) {
        if (!isSoundFontName(path))
            continue;
        const int error = media::soundFontFileError(path);
        if (error == 0 || error == EACCES || error == media::dlsFile)
            return path;
    }
    return QString();
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    if (draggedSoundFont(*event).isEmpty())
        event->ignore();
    else
        acceptAsCopy(event);
}

void Form1::dragMoveEvent(QDragMoveEvent *event)
{
    if (draggedSoundFont(*event).isEmpty())
        event->ignore();
    else
        acceptAsCopy(event);
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString path = draggedSoundFont(*event);
    if (path.isEmpty() || !acceptAsCopy(event))
        return;
    dropSoundFont(path);
}

void Form1::dropSoundFont(const QString &path)
{
    // The files of one run all play the same SoundFont.
    if (m_conversion.runUnderWay()) {
        showStatus(soundFontDuringRun(path), conversion::Rouge);
        return;
    }
    m_droppedSoundFont = path;
    showStatus(soundFontLoading(path), conversion::Cyan);
    media::SoundFontSearch search;
    search.path = path;
    search.lookedAt = QStringList{path};
    search.named = true;
    search.namedBy = media::SoundFontChooser::Setting;
    m_media->loadSoundFont(std::move(search));
}
