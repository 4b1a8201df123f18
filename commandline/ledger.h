#pragma once

#include "commandline/report.h"
#include "commandline/standarderror.h"
#include "media/render/resultrecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace commandline {

// How one input of a batch ended.
enum class Outcome {
    Converted,
    Silent, // converted, silent although the file strikes notes
    UpToDate, // with --resume, kept as it was
    InputProblem, // found while gathering the inputs, with its own reason
    SourceError, // the system could not give the source's bytes
    Unreadable, // its bytes are not a MIDI file, or it is not a regular file
    Empty,
    TooLong,
    NoResultName,
    SameResult, // an earlier input claims its result name
    FolderNotMade,
    SidecarNotWritten, // the result is written, its sidecar not
    TooManyStems,
    NoSynthesizer,
    NotWritten,
    TimedOut,
    Interrupted, // under way when a signal came
    NotStarted, // not yet read when a signal came
};

// One outcome to book, with what its line and report need.
struct Booking {
    Outcome outcome = Outcome::Unreadable;
    QString source;
    QString result; // empty when it has none
    int error = 0; // the system's, when it says why
    Reason given; // InputProblem: the reason found while gathering
    QString claimed; // SameResult: the result name an earlier input claims
    std::optional<media::ResultRecord> record; // of a result converted or kept
    QByteArray written; // what goes to standard output: the stems' paths and the result's, a line each
    QString levelNote; // what a user should know of a result's level
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

// Why, when the system said why: its errno value's name as the code, and its
// reason as the text, after `text` and " : " when there is one.
Reason systemError(int error, const QString &text = {});

// The outcome's reason code and French text, as its line and its report
// give them; `timeoutSeconds` is --timeout's.
Reason reasonOf(const Booking &booking, double timeoutSeconds);

// What a batch has counted so far.
struct Counts {
    int converted = 0;
    int skipped = 0; // up to date, with --resume
    int refused = 0; // told in Anom.log, or a result name already claimed
    int failed = 0; // not converted for another reason
    int ended = 0; // every input booked but those never started
};

// The one place where an outcome is booked: its line on standard error, its
// count, its Anom.log line, its --report line and, for a result written, its
// paths on standard output, the report line first so that a result told is
// always reported. Each outcome has one status, reason code and text.
class Ledger {
public:
    Ledger(StandardError &messages, const QString &anomalyLog, int sampleRate, double timeoutSeconds);

    // Opens the --report file; its errno value when it cannot be.
    int openReport(const QString &path);

    void book(const Booking &booking);

    const Counts &counts() const { return m_counts; }
    // The report or standard output could not be written.
    bool recordsFailed() const { return m_reportFailed || m_outputFailed; }
    // The closing line: "3 fichier(s) converti(s) sur 4, ...".
    QString summary(int total, bool resume, double elapsedSeconds) const;

private:
    void logAnomaly(const QString &path);
    void report(const ReportEntry &entry, const media::ResultRecord &record);
    void writeOut(const QByteArray &paths);

    StandardError &m_messages;
    const QString m_anomalyLog;
    const double m_timeoutSeconds;
    ReportFile m_reportFile;
    const int m_sampleRate;
    QString m_reportPath;
    Counts m_counts;
    bool m_logged = false;
    bool m_logFailed = false;
    bool m_reportFailed = false;
    bool m_outputFailed = false;
};

} // namespace commandline
