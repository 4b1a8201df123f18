#pragma once

#include "media/synth/librarylog.h"

#include <QString>

namespace commandline {

// A library's own line as the program tells it: "FluidSynth signale : ...".
QString libraryLine(const media::LibraryLog::Line &line);

// Standard error of a batch: plain lines, or on a terminal lines above a
// progress line that is redrawn in place.
class StandardError {
public:
    StandardError();

    bool terminal() const { return m_terminal; }

    // "midiwav : " and the text, on a line of its own.
    void line(const QString &text);
    // The progress line, redrawn within the terminal's width; nothing without
    // a terminal.
    void progress(const QString &text);
    void clearProgress();
    // The libraries' own lines gathered since the last call, told as the
    // program's.
    void tell(media::LibraryLog &libraryLog);

private:
    const bool m_terminal;
    bool m_progressShown = false;
};

} // namespace commandline
