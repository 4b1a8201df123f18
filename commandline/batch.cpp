/*
 * Takes a batch from its options to an exit status. BatchPlan::make settles what can stop the
 * batch as a whole; a ResultRenderer then asks the plan for jobs by position and has it screen
 * what was read, while the loop in convertFiles turns the reports into Bookings for the Ledger.
 * Plan, ledger and renderer share the same positions, so a report needs to carry only its job's
 * number. The ledger's counts feed the progress line, the summary and the exit status, so reports
 * must be booked before those are read.
 */
#include "commandline/batch.h"

#include "commandline/batchplan.h"
#include "commandline/interruption.h"
#include "commandline/ledger.h"
#include "commandline/progress.h"
#include "commandline/sidecar.h"
#include "commandline/standarderror.h"
#include "media/files/filename.h"
#include "media/files/systemreason.h"
#include "media/render/resultrecord.h"
#include "media/render/resultrenderer.h"
#include "media/synth/enginerate.h"
#include "media/synth/librarylog.h"
#include "media/wav/wavformat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <thread>

namespace commandline {

namespace {

using media::ResultRenderer;

// Given to waitForReports. The loop looks for an interruption, passes on library lines and redraws
// the progress only between two such waits, so a longer interval delays all three.
constexpr auto redrawInterval = std::chrono::milliseconds(250);

double secondsOf(std::int64_t engineFrames)
{
    // Frames here are counted at the engine's rate, whatever rate the results are written at. The
    // cast keeps the fraction of a second.
    return double(engineFrames) / media::engineSampleRate;
}

// What a user should know of a result's level: samples clipped, or a level
// not reached to keep the peak within its limit. Empty when nothing.
QString levelNote(const media::ResultRecord &record, const media::Normalization &normalization)
{
    // The messages are in French, so a gain of 3.5 is shown as "3,50" with two decimals.
    const QLocale french(QLocale::French);
    // Read unchecked: the record must hold measures.
    const media::FileMeasures &measures = *record.measures;
    // Tested first, so a result both clipped and limited gets the clipping note alone.
    if (measures.clippedSamples > 0)
        return QStringLiteral("%1 échantillon(s) écrêté(s) : le son dépasse la pleine échelle (--normalize peak "
                              "l'évite)")
            .arg(measures.clippedSamples);
    const std::optional<media::NormalizationApplied> &applied = record.normalization;
    if (!applied || !applied->limited)
        return {};
    // The target's unit follows the kind: dBFS for a peak here, LUFS in the message below.
    if (normalization.kind == media::Normalization::Kind::Peak)
        return QStringLiteral("crête à %1 dBFS au lieu de %2 : gain limité à %3 dB pour laisser au décodage sa marge")
            .arg(french.toString(measures.peakDbfs, 'f', 2), french.toString(normalization.target),
                 french.toString(applied->gainDb, 'f', 2));
    // "?" stands in when no loudness was recorded with the applied gain.
    return QStringLiteral("sonie de %1 LUFS au lieu de %2 : gain limité à %3 dB pour garder la crête vraie à %4 dBTP")
        .arg(applied->loudnessLufs ? french.toString(*applied->loudnessLufs, 'f', 1) : QStringLiteral("?"),
             french.toString(normalization.target), french.toString(applied->gainDb, 'f', 2),
             french.toString(media::loudnessTruePeakLimit));
}

// A result saved: its sidecar written (before anything tells of the result:
// a result told is one that --resume keeps), then its booking.
Booking savedBooking(const ResultRenderer::Job &job, ResultRenderer::Report &r,
                     const std::optional<RenderingSetup> &setup)
{
    Booking booking;
    booking.outcome = Outcome::Converted;
    booking.source = job.source;
    booking.result = job.result;
    const media::ResultRecord &record = r.record;
    // Without a setup no sidecar is asked for, and the default error code counts as success. On
    // failure the early return leaves `written` and `levelNote` empty, so the result is not told
    // as converted.
    if (const std::error_code error = setup ? writeSidecar(*setup, record) : std::error_code()) {
        booking.outcome = Outcome::SidecarNotWritten;
        booking.error = error.value();
        booking.record = std::move(r.record);
        return booking;
    }
    // Silence is an outcome of its own only when the record plays notes; a silent result from a
    // file without notes stays Converted.
    if (media::isSilent(record.measures->peakDbfs) && record.playsNotes)
        booking.outcome = Outcome::Silent;
    booking.levelNote = levelNote(record, job.normalization);
    // Paths are joined as raw bytes, one per line: the stems that were written, then the result
    // itself.
    for (const media::StemRecord &stem : record.stems)
        booking.written += stem.written ? media::pathBytes(stem.result) + '\n' : QByteArray();
    booking.written += media::pathBytes(job.result) + '\n';
    // `record` refers to r.record, so this move has to come after its last reading.
    booking.record = std::move(r.record);
    return booking;
}

// What the renderer's report of a job comes to.
Booking bookingOf(const ResultRenderer::Job &job, ResultRenderer::Report &r, const std::optional<RenderingSetup> &setup)
{
    Booking booking;
    booking.source = job.source;
    booking.result = job.result;
    switch (r.outcome) {
    case ResultRenderer::Outcome::Saved:
        // Replaces the whole booking, which is why savedBooking sets source and result again and
        // the timings are filled in after the switch.
        booking = savedBooking(job, r, setup);
        break;
    case ResultRenderer::Outcome::Screened: {
        // The std::any holds the Verdict made by BatchPlan::jobAt or screen; another type there
        // would throw. The cast is to a reference so that the record can be moved out.
        Verdict &verdict = std::any_cast<Verdict &>(r.verdict);
        booking.outcome = verdict.outcome;
        booking.error = verdict.error;
        booking.given = verdict.given;
        booking.claimed = verdict.claimed;
        booking.record = std::move(verdict.record);
        break;
    }
    case ResultRenderer::Outcome::Unreadable:
        // An error code means the system refused the bytes; without one, the content itself was
        // not readable and the error booked is 0.
        booking.outcome = r.error ? Outcome::SourceError : Outcome::Unreadable;
        booking.error = r.error.value();
        break;
    case ResultRenderer::Outcome::NoSynthesizer:
        booking.outcome = Outcome::NoSynthesizer;
        break;
    case ResultRenderer::Outcome::NotWritten:
        booking.outcome = Outcome::NotWritten;
        booking.error = r.error.value();
        break;
    case ResultRenderer::Outcome::Cancelled:
        booking.outcome = Outcome::Interrupted;
        break;
    case ResultRenderer::Outcome::NotStarted:
        booking.outcome = Outcome::NotStarted;
        break;
    case ResultRenderer::Outcome::TimedOut:
        booking.outcome = Outcome::TimedOut;
        break;
    case ResultRenderer::Outcome::TooManyStems:
        booking.outcome = Outcome::TooManyStems;
        break;
    }
    booking.wallSeconds = r.wallSeconds;
    booking.cpuSeconds = r.cpuSeconds;
    return booking;
}

} // namespace

int convertFiles(const Options &options, const QString &programDirectory)
{
    StandardError messages;
    // The libraries' own lines, told as the program's; dropped where the
    // program tells the problem itself (a SoundFont that cannot be loaded).
    media::LibraryLog libraryLog;
    int exitStatus = ExitSuccess;
    const std::unique_ptr<BatchPlan> plan =
        BatchPlan::make(options, programDirectory, messages, libraryLog, exitStatus);
    // make has already told the reason and set the status.
    if (!plan)
        return exitStatus;

    const QString anomalyLog = QDir(plan->outputFolder()).filePath(QStringLiteral("Anom.log"));
    Ledger ledger(messages, anomalyLog, plan->format().sampleRate, options.timeoutSeconds);
    // Opened before anything is converted, so that every input is accounted for.
    if (!options.report.isEmpty()) {
        if (const int error = ledger.openReport(options.report); error != 0) {
            messages.line(QStringLiteral("impossible d'écrire le rapport %1 : %2")
                              .arg(options.report, media::systemReason(error)));
            return ExitSomeFailed;
        }
    }

    Progress progress;
    // Counts this share's inputs, not the whole list.
    progress.filesTotal = int(plan->count());
    // hardware_concurrency may return 0 when it cannot tell; max then gives one thread.
    const int threads = options.jobs > 0 ? options.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    Interruption interruption;
    QElapsedTimer timer;
    timer.start();
    bool interrupted = false;
    {
        // The enclosing block destroys the renderer before the closing messages are written.
        ResultRenderer::TimeLimit limit;
        // 1.5 seconds become 1,500,000,000 nanoseconds.
        limit.perJob = std::chrono::nanoseconds(std::llround(options.timeoutSeconds * 1e9));
        // A const view: the callbacks given to the renderer run on its workers and may only read
        // the plan.
        const BatchPlan &planned = *plan;
        // Each input is read by the worker that renders it; its outcome comes
        // back in the order the jobs end, which is the list's order with one job.
        ResultRenderer renderer(
            plan->factory(), plan->count(), [&planned](std::size_t i) { return planned.jobAt(i); }, threads, limit,
            [&planned](std::size_t i, const ResultRenderer::Job &job, const ResultRenderer::SourceRead &read) {
                return planned.screen(i, job, read);
            },
            plan->soundFontChoices());
        for (;;) {
            std::vector<ResultRenderer::Report> reports = renderer.waitForReports(redrawInterval);
            // The plan does not change during the run, so jobAt rebuilds the job the worker had.
            for (ResultRenderer::Report &r : reports)
                ledger.book(bookingOf(plan->jobAt(r.job), r, plan->setup()));
            messages.tell(libraryLog);
            // `interrupted` makes the cancel happen once. The loop goes on afterwards, so that
            // jobs cut short or not started are still booked.
            if (interruption.requested() && !interrupted) {
                interrupted = true;
                renderer.cancel();
                messages.clearProgress();
            }
            // A turn that brought reports is followed by another even if the renderer has
            // finished, so none that arrived meanwhile is lost.
            if (renderer.finished() && reports.empty())
                break;
            // Once interrupted, the inputs left are not failures: no line
            // counts them before the one that says the batch stopped.
            if (interrupted)
                continue;
            progress.filesDone = ledger.counts().ended;
            progress.filesUnread = progress.filesTotal - int(renderer.sourcesRead());
            progress.refused = ledger.counts().refused;
            progress.failed = ledger.counts().failed;
            progress.audioDone = secondsOf(renderer.renderedFrames());
            progress.audioTotal = secondsOf(renderer.framesToRender());
            progress.elapsed = double(timer.elapsed()) / 1000;
            messages.progress(progressLine(progress));
        }
    }
    messages.clearProgress();
    // Picks up library lines logged since the loop's last turn.
    messages.tell(libraryLog);
    if (interrupted) {
        messages.line(QStringLiteral("interrompu ; %1 fichier(s) converti(s) gardé(s), aucun fichier partiel")
                          .arg(ledger.counts().converted));
        interruption.endByTheSignal();
    }
    messages.line(ledger.summary(progress.filesTotal, options.resume, double(timer.elapsed()) / 1000));
    const Counts &counts = ledger.counts();
    // With 1 input refused and 0 failed the sum is 1, enough for ExitSomeFailed even if the others
    // converted.
    return counts.refused + counts.failed > 0 || ledger.recordsFailed() ? ExitSomeFailed : ExitSuccess;
}

} // namespace commandline
