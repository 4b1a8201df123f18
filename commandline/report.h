#pragma once

#include "media/render/resultrecord.h"

#include <QByteArray>
#include <QString>

namespace commandline {

// How an input ended.
enum class Status { Converted, Skipped, Refused, Failed, Interrupted, NotStarted };

// Why: a code for programs ("unreadable", "ENOSPC"...) and its French text.
struct Reason {
    QString code;
    QString text;
};

// How one input ended, for --report; what is known of its result is its
// record.
struct ReportEntry {
    Status status = Status::Failed;
    Reason reason;
    double wallSeconds = 0;
    double cpuSeconds = 0; // of the thread that worked on it
};

// The input's line: a JSON object on one line, ended by "\n". Its keys:
// "status" ("converted", "skipped", "refused", "failed", "interrupted",
// "not_started"), "reason", "reason_text", "wall_seconds", "cpu_seconds" and
// the record's as a report has them (media/render/resultjson.h), its frames at
// `sampleRate`: the source, the result (none when refused or never started)
// and its measures when it was converted or kept.
QByteArray reportLine(const ReportEntry &entry, const media::ResultRecord &record, int sampleRate);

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
    // Adds the input's line; false when it was not written whole.
    bool append(const ReportEntry &entry, const media::ResultRecord &record);

private:
    const int m_sampleRate;
    int m_fd = -1;
};

} // namespace commandline
