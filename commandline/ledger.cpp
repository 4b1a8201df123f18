/*
 * Turns the outcome of one input into everything said, counted and recorded of it, driven by one
 * constant table. Ledger::book() looks up the outcome's row, has reasonOf() build the code and
 * text, then tells standard error, adds to the counts, and writes the anomaly log, the report and
 * standard output in that order. Each of those three outputs has its own failure flag, so a broken
 * one is told once and the batch goes on. openReport() has to come before the first booking that
 * the report should hold; summary() reads the counts at any point.
 */
#include "commandline/ledger.h"

#include "commandline/progress.h"
#include "commandline/sidecar.h"
#include "conversion/anomalylog.h"
#include "media/files/filechecks.h"
#include "media/files/filename.h"
#include "media/files/systemreason.h"
#include "media/synth/synthesizer.h"

#include <QLocale>

#include <cerrno>
#include <cstdlib>

namespace commandline {

namespace {

enum class Count { Converted, Skipped, Refused, Failed, None };
// Whether the outcome has a line on standard error: never, always, or only
// without a terminal (where a progress line does not count it).
enum class Told { Never, Always, OffTerminal };
// What its line names: the source, or the source and its result.
enum class Named { Source, SourceAndResult };
// What the text's %1 stands for.
enum class Arg { None, Claimed, Result, Sidecar, Folder, SilentFloor, MaxGroups, Timeout };

// `logged` does not follow from `count`: SameResult is refused but kept out of the log, while
// TimedOut is a failure and goes in. Set each column of a new row on its own.
struct Rule {
    Outcome outcome;
    Status status;
    Count count;
    bool logged; // in Anom.log
    Told told;
    Named named;
    bool withResult; // the report names the result
    // Rows with an empty code rely on a non-zero `error` in the booking, InputProblem apart, whose
    // reason comes whole. A code given here also yields to the system's name once `error` is set.
    const char *code; // empty: the system's name of the error
    const char *text; // with the system's reason after " : " when it gave one
    Arg arg;
};

// The one table from an outcome to what is said and counted of it.
constexpr Rule rules[] = {
    {Outcome::Converted, Status::Converted, Count::Converted, false, Told::Never, Named::Source, true, "converted",
     "converti", Arg::None},
    {Outcome::Silent, Status::Converted, Count::Converted, false, Told::Always, Named::SourceAndResult, true, "silent",
     "résultat silencieux (crête sous %1 dBFS) alors que le fichier joue des notes : la SoundFont n'a sans doute pas "
     "les instruments qu'il demande",
     Arg::SilentFloor},
    {Outcome::UpToDate, Status::Skipped, Count::Skipped, false, Told::OffTerminal, Named::SourceAndResult, true,
     "up_to_date", "déjà à jour d'après %1, non refait", Arg::Sidecar},
    // Code and text as the gathering gave them.
    {Outcome::InputProblem, Status::Refused, Count::Refused, true, Told::Always, Named::Source, false, "", "",
     Arg::None},
    {Outcome::SourceError, Status::Refused, Count::Refused, true, Told::Always, Named::Source, false, "", "",
     Arg::None},
    {Outcome::Unreadable, Status::Refused, Count::Refused, true, Told::Always, Named::Source, false, "unreadable",
     "illisible", Arg::None},
    {Outcome::Empty, Status::Refused, Count::Refused, true, Told::Always, Named::Source, false, "empty",
     "vide (moins d'une seconde)", Arg::None},
    {Outcome::TooLong, Status::Refused, Count::Refused, true, Told::Always, Named::Source, false, "too_long",
     "trop long (plus de 60 minutes)", Arg::None},
    {Outcome::NoResultName, Status::Refused, Count::Refused, true, Told::Always, Named::Source, false, "no_result_name",
     "nom sans « . », pas de nom de résultat", Arg::None},
    {Outcome::SameResult, Status::Refused, Count::Refused, false, Told::Always, Named::Source, true, "same_result",
     "même résultat qu'un fichier précédent (%1), non converti", Arg::Claimed},
    {Outcome::FolderNotMade, Status::Failed, Count::Failed, false, Told::Always, Named::Source, true, "",
     "impossible de créer le dossier %1", Arg::Folder},
    {Outcome::SidecarNotWritten, Status::Failed, Count::Failed, false, Told::Always, Named::Source, true, "",
     "résultat écrit, mais pas %1", Arg::Sidecar},
    {Outcome::TooManyStems, Status::Failed, Count::Failed, false, Told::Always, Named::Source, true, "too_many_stems",
     "trop de canaux pour --stems (%1 canaux de synthèse au plus : pistes sur des canaux partagés, ou ports), "
     "non converti",
     Arg::MaxGroups},
    {Outcome::NoSynthesizer, Status::Failed, Count::Failed, false, Told::Always, Named::Source, true, "no_synthesizer",
     "plus de synthétiseur disponible, non converti", Arg::None},
    {Outcome::NotWritten, Status::Failed, Count::Failed, false, Told::Always, Named::Source, true, "not_written",
     "impossible d'écrire %1", Arg::Result},
    {Outcome::TimedOut, Status::Failed, Count::Failed, true, Told::Always, Named::Source, true, "timeout",
     "rendu arrêté après %1 s (--timeout), non converti", Arg::Timeout},
    {Outcome::Interrupted, Status::Interrupted, Count::None, false, Told::Never, Named::Source, true, "interrupted",
     "interrompu par un signal", Arg::None},
    {Outcome::NotStarted, Status::NotStarted, Count::None, false, Told::Never, Named::Source, false, "not_started",
     "non commencé, interrompu par un signal", Arg::None},
};

// The reference stays good for the whole run, as the table is static.
const Rule &ruleOf(Outcome outcome)
{
    for (const Rule &rule : rules) {
        if (rule.outcome == outcome)
            return rule;
    }
    // Every outcome has its row: a missing one is a fault of this file.
    std::abort();
}

} // namespace

// An empty `text` leaves out the " : " too: SourceError has none, so its line reads as the source
// and then the system's reason alone.
Reason systemError(int error, const QString &text)
{
    const QString why = media::systemReason(error);
    return {media::systemErrorName(error), text.isEmpty() ? why : text + QStringLiteral(" : ") + why};
}

// `messages` is held by reference and must outlive the ledger. Members are initialised in the
// order they are declared, m_reportFile before m_sampleRate, so the report file takes the
// parameter and not the member.
Ledger::Ledger(StandardError &messages, const QString &anomalyLog, int sampleRate, double timeoutSeconds)
    : m_messages(messages)
    , m_anomalyLog(anomalyLog)
    , m_timeoutSeconds(timeoutSeconds)
    , m_reportFile(sampleRate)
    , m_sampleRate(sampleRate)
{
}

int Ledger::openReport(const QString &path)
{
    // A path set here is what makes report() write; without this call bookings go on with no
    // report. It is kept whether or not the opening succeeds.
    m_reportPath = path;
    return m_reportFile.open(path);
}

Reason reasonOf(const Booking &booking, double timeoutSeconds)
{
    // Returned before the table is read: this outcome's row has neither code nor text, and `error`
    // is not looked at.
    if (booking.outcome == Outcome::InputProblem)
        return booking.given;
    const Rule &rule = ruleOf(booking.outcome);
    QString text = QString::fromUtf8(rule.text);
    switch (rule.arg) {
    case Arg::None:
        break;
    case Arg::Claimed:
        text = text.arg(booking.claimed);
        break;
    case Arg::Result:
        text = text.arg(booking.result);
        break;
    case Arg::Sidecar:
        text = text.arg(sidecarPath(booking.result));
        break;
    case Arg::Folder:
        text = text.arg(media::folderOf(booking.result));
        break;
    case Arg::SilentFloor:
        text = text.arg(media::silentBelowDbfs);
        break;
    case Arg::MaxGroups:
        text = text.arg(media::Synthesizer::maxGroups);
        break;
    case Arg::Timeout:
        // Written with a French decimal comma, as the sentence around it: 2.5 gives "2,5". A plain
        // arg(double) would give "2.5".
        text = text.arg(QLocale(QLocale::French).toString(timeoutSeconds));
        break;
    }
    // With no system error the row speaks alone: TimedOut at 30 seconds gives "timeout" and "rendu
    // arrêté après 30 s (--timeout), non converti". NotWritten with an errno value gives that
    // error's name instead of "not_written", and the system's reason after the text.
    if (booking.error == 0)
        return {QString::fromUtf8(rule.code), text};
    return systemError(booking.error, text);
}

// Nothing here locks and the counts are plain integers, so calls must not overlap.
void Ledger::book(const Booking &booking)
{
    const Rule &rule = ruleOf(booking.outcome);
    const Reason why = reasonOf(booking, m_timeoutSeconds);
    // True for Silent as well as Converted. Without a terminal, a silent result with measures
    // therefore gets two lines: this one with its length, then its warning.
    const bool saved = rule.status == Status::Converted;
    if (saved && !m_messages.terminal() && booking.record && booking.record->measures)
        m_messages.line(QStringLiteral("%1 -> %2 (%3 s)")
                            .arg(booking.source, booking.result,
                                 secondsText(double(booking.record->measures->frames) / m_sampleRate)));
    if (rule.told == Told::Always || (rule.told == Told::OffTerminal && !m_messages.terminal())) {
        // Paths go in through one arg() call with all the values, which does not search inserted
        // text again: a file named "a%2.mid" stays as it is, where chained calls would replace its
        // "%2".
        m_messages.line(rule.named == Named::Source
                            ? QStringLiteral("%1 : %2").arg(booking.source, why.text)
                            : QStringLiteral("%1 -> %2 : %3").arg(booking.source, booking.result, why.text));
    }
    // Told on a terminal too, where it can be the only line of a Converted input.
    if (!booking.levelNote.isEmpty())
        m_messages.line(QStringLiteral("%1 -> %2 : %3").arg(booking.source, booking.result, booking.levelNote));

    switch (rule.count) {
    case Count::Converted:
        ++m_counts.converted;
        break;
    case Count::Skipped:
        ++m_counts.skipped;
        break;
    case Count::Refused:
        ++m_counts.refused;
        break;
    case Count::Failed:
        ++m_counts.failed;
        break;
    case Count::None:
        break;
    }
    // Decided by status, not by `count`: 6 converted, 1 refused, 1 interrupted and 2 not started
    // make 8 ended, though the four other counts add up to 7.
    if (rule.status != Status::NotStarted)
        ++m_counts.ended;
    if (rule.logged)
        logAnomaly(booking.source);
    // The input as this run named it, with what is known of its result.
    media::ResultRecord reported = booking.record.value_or(media::ResultRecord());
    reported.source = booking.source;
    // Clears any result name the record carries when the row says the report names none.
    reported.result = rule.withResult ? booking.result : QString();
    report({rule.status, why, booking.wallSeconds, booking.cpuSeconds}, reported);
    if (!booking.written.isEmpty())
        writeOut(booking.written);
}

void Ledger::logAnomaly(const QString &path)
{
    m_logged = true;
    // Tried again for each path, even after a failure; the flag only silences the message.
    // recordsFailed() leaves this failure out.
    if (!conversion::appendAnomaly(m_anomalyLog, path) && !m_logFailed) {
        m_logFailed = true;
        m_messages.line(QStringLiteral("impossible d'écrire dans %1").arg(m_anomalyLog));
    }
}

void Ledger::report(const ReportEntry &entry, const media::ResultRecord &record)
{
    // The order matters: append() runs before the flag is looked at, so later entries are still
    // tried after a failure, without a second message.
    if (m_reportPath.isEmpty() || m_reportFile.append(entry, record) || m_reportFailed)
        return;
    // Read at once, before building or writing the message can change errno.
    const int error = errno;
    m_reportFailed = true;
    m_messages.line(
        QStringLiteral("impossible d'écrire dans le rapport %1 : %2").arg(m_reportPath, media::systemReason(error)));
}

void Ledger::writeOut(const QByteArray &paths)
{
    // Standard output is a convenience: once it is closed, the batch goes on
    // writing its results and its report, and tells the failure once.
    if (m_outputFailed)
        return;
    // The progress line goes first, so that paths shown on the same terminal do not run into it.
    m_messages.clearProgress();
    if (const QString why = media::writeStandardOutput(paths); !why.isEmpty()) {
        m_outputFailed = true;
        m_messages.line(QStringLiteral("impossible d'écrire sur la sortie standard : %1").arg(why));
    }
}

// The parts may add up to less than `total`: interrupted and unstarted inputs are in none of them.
QString Ledger::summary(int total, bool resume, double elapsedSeconds) const
{
    QString line = QStringLiteral("%1 fichier(s) converti(s) sur %2, ").arg(m_counts.converted).arg(total);
    if (resume)
        line += QStringLiteral("%1 déjà à jour, ").arg(m_counts.skipped);
    line += QStringLiteral("%1 refusé(s), %2 en échec, en %3 s")
                .arg(m_counts.refused)
                .arg(m_counts.failed)
                .arg(secondsText(elapsedSeconds));
    // Depends on the log, not on the refused count: SameResult refusals alone do not bring this
    // ending, a single TimedOut does.
    if (m_logged)
        line += QStringLiteral(" ; refus notés dans %1").arg(m_anomalyLog);
    return line;
}

} // namespace commandline
