#pragma once

#include "commandline/resultfacts.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace commandline {

// How an input ended.
enum class Status { Converted, Skipped, Refused, Failed, Interrupted, NotStarted };

// Why: a code for programs ("unreadable", "ENOSPC"...) and its French text.
struct Reason {
    QString code;
    QString text;
};

// One input as it ended, for --report.
struct ReportEntry {
    QString source;
    QString result; // empty when it has none (refused, or never started)
    Status status = Status::Failed;
    Reason reason;
    std::optional<ResultFacts> facts; // of a result converted or skipped
    double wallSeconds = 0;
    double cpuSeconds = 0; // of the thread that worked on it
};

// The entry's line: a JSON object on one line, ended by "\n". Its keys:
// "source", "result" (or null), "status" ("converted", "skipped", "refused",
// "failed", "interrupted", "not_started"), "reason", "reason_text", "wall_seconds",
// "cpu_seconds" and, for a result, the measures of putMeasures() (at
// `sampleRate`), else null.
QByteArray reportLine(const ReportEntry &entry, int sampleRate);

// The --report file, JSON Lines: open for the whole run and appended to, each
// line in one write (media::appendWhole), so that a run killed at any moment
// leaves whole lines, and runs that share a report never mix their lines.
class ReportFile {
public:
    explicit ReportFile(int sampleRate);
    ~ReportFile();

    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;

    // Opens (or makes) the file at `path`; the errno value when it cannot be.
    int open(const QString &path);
    // Adds the entry's line; false when it was not written whole.
    bool append(const ReportEntry &entry);

private:
    const int m_sampleRate;
    int m_fd = -1;
};

} // namespace commandline
