/*
 * Prepares the window at start with the folders the conversion finds, takes files to select, and
 * answers the volume control's button. A failure in either of the last two becomes red text on the
 * status line.
 */
#include "mainwindow/form1.h"

#include "mainwindow/browsing.h"
#include "mainwindow/volumecontrol.h"
#include "media/files/filechecks.h"
#include "media/files/filename.h"
#include "windows/placement.h"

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
    const QStringList refused = m_browsing->selectFiles(paths);
    if (refused.isEmpty())
        return;
    // Refused as no regular file: one that opens all the same is a FIFO or a device.
    const int error = media::sourceError(refused.first());
    const QString why = media::fileReason(error != 0 ? error : media::notRegularFile);
    QString text = QStringLiteral("Fichier refusé : ") + media::displayedPath(refused.first()) + QStringLiteral(" (")
        + why + QLatin1Char(')');
    // Only the first refused file is named and the others are counted: three refused give ", et 2
    // autres".
    if (refused.size() == 2)
        text += QStringLiteral(", et 1 autre");
    else if (refused.size() > 2)
        text += QStringLiteral(", et %1 autres").arg(refused.size() - 1);
    setStatus(text, conversion::Rouge);
}

void Form1::sscommand9Click()
{
    const QString failure = startVolumeControl();
    // The button goes whether or not a program started; the text in `failure` is held until after
    // that.
    hideSSCommand9();
    if (!failure.isEmpty())
        showStatus(failure, conversion::Rouge);
}
