#pragma once

#include <QString>
#include <QStringList>

namespace commandline {

// The program's exit statuses.
enum ExitStatus : int {
    ExitSuccess = 0, // every file converted
    ExitSomeFailed = 1, // some refused or not written, or nothing could start
    ExitUsage = 2, // the command line is wrong
};
// Stopped by SIGINT or SIGTERM, the conversion ends by that signal.

enum class Mode { Window, Convert, Help, Version };

struct Options {
    Mode mode = Mode::Window;
    bool fast = false; // the window's conversions on the free-running clock
    QString format = QStringLiteral("m822");
    QString output; // empty: the current folder
    QString soundFont; // empty: MIDIWAV_SOUNDFONT, the window's kept one, or the usual folders
    int jobs = 0; // 0: one per core
    QStringList files;
};

struct Parsed {
    Options options;
    QString error; // French; empty when the command line is right
};

// GNU-style options: long forms, "--option=value" or "--option value", unique
// abbreviations, short forms ("-j 2", "-j2"), "--" ending the options, files
// anywhere.
Parsed parseArguments(const QStringList &arguments);

// The formats --format takes: the window's template names without ".wav".
const QStringList &formatNames();

// What --help and --version print.
QString helpText();
QString versionText();

} // namespace commandline
