/*
 * Writes messages and a redrawn progress line to standard error. Whether it is a terminal is
 * decided once, at construction; m_progressShown remembers that a progress line must be erased
 * before other text.
 */
#include "commandline/standarderror.h"

#include "commandline/progress.h"
#include "media/files/filename.h"
#include "media/synth/librarylog.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace commandline {

StandardError::StandardError()
    : m_terminal(::isatty(STDERR_FILENO) == 1)
{
}

void StandardError::line(const QString &text)
{
    clearProgress();
    std::fprintf(stderr, "midiwav : %s\n", media::pathBytes(text).constData());
}

void StandardError::progress(const QString &text)
{
    if (!m_terminal)
        return;
    // Within the terminal's width as it is now, less the last column, where
    // some terminals wrap.
    winsize size{};
    // Asked at each redraw, so a resized window is followed; without a usable width, 80 columns
    // give a line of at most 79.
    const int columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    const QString line = fittedLine(QStringLiteral("midiwav : ") + text, columns - 1);
    std::fprintf(stderr, "\r\033[K%s", media::pathBytes(line).constData());
    std::fflush(stderr);
    m_progressShown = true;
}

void StandardError::clearProgress()
{
    // Only progress() on a terminal sets the flag, so redirected output gets no escape sequences.
    if (m_progressShown)
        std::fputs("\r\033[K", stderr);
    m_progressShown = false;
}

QString libraryLine(const media::LibraryLog::Line &line)
{
    return QStringLiteral("%1 signale : %2").arg(line.library, line.text);
}

void StandardError::tell(media::LibraryLog &libraryLog)
{
    for (const media::LibraryLog::Line &l : libraryLog.take())
        line(libraryLine(l));
}

} // namespace commandline
