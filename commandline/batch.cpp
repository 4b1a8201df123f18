#include "commandline/batch.h"

#include "commandline/filechecks.h"
#include "commandline/inputlist.h"
#include "commandline/interruption.h"
#include "commandline/progress.h"
#include "commandline/report.h"
#include "commandline/resultchoices.h"
#include "commandline/sidecar.h"
#include "commandline/soundfonts.h"
#include "commandline/stemrecords.h"
#include "commandline/systemreason.h"
#include "conversion/anomalylog.h"
#include "conversion/programfolders.h"
#include "conversion/textrules.h"
#include "media/engine/audioengine.h"
#include "media/engine/resultrecording.h"
#include "media/engine/resultrenderer.h"
#include "media/engine/worktimer.h"
#include "media/files/filename.h"
#include "media/synth/librarylog.h"
#include "media/synth/midisequence.h"
#include "media/synth/soundfont.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"
#include "media/wav/wavformat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace commandline {

namespace {

using media::ResultRenderer;

constexpr auto redrawInterval = std::chrono::milliseconds(250);

double secondsOf(std::int64_t engineFrames)
{
    return double(engineFrames) / media::AudioEngine::sampleRate;
}

// Standard error: plain lines, or on a terminal lines above a progress line
// that is redrawn in place.
class Messages {
public:
    Messages()
        : m_terminal(::isatty(STDERR_FILENO) == 1)
    {
    }

    bool terminal() const { return m_terminal; }

    void line(const QString &text)
    {
        clearProgress();
        std::fprintf(stderr, "midiwav : %s\n", media::pathBytes(text).constData());
    }

    void progress(const QString &text)
    {
        if (!m_terminal)
            return;
        // Within the terminal's width as it is now, less the last column, where
        // some terminals wrap.
        winsize size{};
        const int columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        const QString line = fittedLine(QStringLiteral("midiwav : ") + text, columns - 1);
        std::fprintf(stderr, "\r\033[K%s", media::pathBytes(line).constData());
        std::fflush(stderr);
        m_progressShown = true;
    }

    void clearProgress()
    {
        if (m_progressShown)
            std::fputs("\r\033[K", stderr);
        m_progressShown = false;
    }

private:
    const bool m_terminal;
    bool m_progressShown = false;
};

struct Source {
    QString path; // absolute, as the window's selection holds it
    std::int64_t frames; // of its result, at the engine rate
};

Reason systemError(int error)
{
    return {systemErrorName(error), systemReason(error)};
}

Reason unreadable()
{
    return {QStringLiteral("unreadable"), QStringLiteral("illisible")};
}

// What makes the results' bytes, for their sidecars; the SoundFont hashed
// through the file the synthesisers read. Nothing when it cannot be read.
std::optional<RenderingSetup> renderingSetup(const Options &options, const media::WavFormat &format,
                                             const media::WavFormat &templateFormat, const media::SynthFactory &factory)
{
    const std::shared_ptr<const media::SoundFontFile> soundFont = factory.soundFontFile();
    const QByteArray hash = soundFont ? soundFont->sha256() : QByteArray();
    if (hash.isEmpty())
        return std::nullopt;
    return RenderingSetup{QStringLiteral(MIDIWAV_VERSION),
                          QString::fromStdString(media::fluidSynthVersion()),
                          media::absolutePath(factory.search().path),
                          hash,
                          format == templateFormat ? options.format : QString(),
                          format,
                          {},
                          tailText(options.result.tail),
                          normalizationText(options.result.normalization),
                          media::stemModeName(options.stems)};
}

// What a user should know of a result's level: samples clipped, or a level
// not reached to keep the peak within its limit. Empty when nothing.
QString levelNote(const ResultFacts &facts, const media::Normalization &normalization)
{
    const QLocale french(QLocale::French);
    if (facts.clippedSamples > 0)
        return QStringLiteral("%1 échantillon(s) écrêté(s) : le son dépasse la pleine échelle (--normalize peak "
                              "l'évite)")
            .arg(facts.clippedSamples);
    if (!facts.gainLimited || !facts.gainDb)
        return {};
    if (normalization.kind == media::Normalization::Kind::Peak)
        return QStringLiteral("crête à %1 dBFS au lieu de %2 : gain limité à %3 dB pour laisser au décodage sa marge")
            .arg(french.toString(facts.peakDbfs, 'f', 2), french.toString(normalization.target),
                 french.toString(*facts.gainDb, 'f', 2));
    return QStringLiteral("sonie de %1 LUFS au lieu de %2 : gain limité à %3 dB pour garder la crête vraie à %4 dBTP")
        .arg(facts.loudnessLufs ? french.toString(*facts.loudnessLufs, 'f', 1) : QStringLiteral("?"),
             french.toString(normalization.target), french.toString(*facts.gainDb, 'f', 2),
             french.toString(media::loudnessTruePeakLimit));
}

} // namespace

int convertFiles(const Options &options, const QString &programDirectory)
{
    Messages report;

    // The whole list, in every share alike: the files given, then those of the
    // lists, folders walked.
    QStringList paths = options.files;
    for (const QString &list : options.filesFrom) {
        if (const QString why = readPathList(list, options.nullSeparated, paths); !why.isEmpty()) {
            report.line(QStringLiteral("impossible de lire la liste %1 : %2")
                            .arg(list == QStringLiteral("-") ? QStringLiteral("de l'entrée standard") : list, why));
            return ExitSomeFailed;
        }
    }
    const std::vector<Input> inputs = gatherInputs(paths, options.recursive, options.base);

    const QString templatePath = programFolders(programDirectory).directories.chsamp + QStringLiteral("EchWav/")
        + options.format + QStringLiteral(".wav");
    const std::optional<media::WavFileInfo> templateInfo = media::readWavTemplate(templatePath);
    if (!templateInfo) {
        report.line(QStringLiteral("modèle introuvable ou illisible : %1").arg(templatePath));
        return ExitSomeFailed;
    }
    // The template's format with --rate, --bits, --channels and --type laid over it.
    const media::WavFormat target = resultFormat(templateInfo->format, options.result);
    if (const QString why = media::formatProblem(target); !why.isEmpty()) {
        report.line(QStringLiteral("ces résultats ne peuvent pas s'écrire : %1").arg(why));
        return ExitUsage;
    }
    const QString extension = media::extensionOf(target.container);
    const std::vector<std::optional<SameResult>> sameResults = earlierSameResults(inputs, extension, options.stems);
    const media::Tail tail = renderTail(options.result.tail);

    // A result named by --output-file has Anom.log beside it.
    const QString outputFile = options.outputFile.isEmpty() ? QString() : media::absolutePath(options.outputFile);
    const QString output = !outputFile.isEmpty()
        ? media::folderOf(outputFile)
        : QDir(options.output.isEmpty() ? QDir::currentPath() : options.output).absolutePath();
    if (const QString why = outputFolderProblem(output); !why.isEmpty()) {
        report.line(QStringLiteral("impossible d'écrire dans le dossier de sortie %1 : %2").arg(output, why));
        return ExitSomeFailed;
    }

    // Opened before anything is converted, so that every input is accounted for.
    ReportFile reportFile(target.sampleRate);
    if (!options.report.isEmpty()) {
        if (const int error = reportFile.open(options.report); error != 0) {
            report.line(
                QStringLiteral("impossible d'écrire le rapport %1 : %2").arg(options.report, systemReason(error)));
            return ExitSomeFailed;
        }
    }
    bool reportFailed = false;
    const auto record = [&](const ReportEntry &entry) {
        if (options.report.isEmpty() || reportFile.append(entry) || reportFailed)
            return;
        const int error = errno;
        reportFailed = true;
        report.line(
            QStringLiteral("impossible d'écrire dans le rapport %1 : %2").arg(options.report, systemReason(error)));
    };

    // The libraries' own lines, told as the program's; dropped where the
    // program tells the problem itself (a SoundFont that cannot be loaded).
    media::LibraryLog libraryLog;
    const auto tellLibraryLines = [&] {
        for (const media::LibraryLog::Line &l : libraryLog.take())
            report.line(QStringLiteral("%1 signale : %2").arg(l.library, l.text));
    };

    // Loaded once for every conversion.
    if (const QString why = givenSoundFontProblem(options.soundFonts); !why.isEmpty()) {
        report.line(why);
        return ExitSomeFailed;
    }
    media::SynthFactory factory(soundFontSearch(options.soundFonts), media::AudioEngine::sampleRate);
    switch (factory.waitUntilSettled()) {
    case media::SoundFontState::Missing:
        report.line(QStringLiteral("aucune SoundFont trouvée (cherchée : %1)")
                        .arg(factory.search().lookedAt.join(QStringLiteral(", "))));
        return ExitSomeFailed;
    case media::SoundFontState::Unusable:
        report.line(QStringLiteral("SoundFont inutilisable : %1").arg(factory.unusable()));
        return ExitSomeFailed;
    case media::SoundFontState::Loading:
    case media::SoundFontState::Loaded:
        break;
    }
    tellLibraryLines();
    std::optional<RenderingSetup> setup;
    if (options.sidecar && !(setup = renderingSetup(options, target, templateInfo->format, factory))) {
        report.line(QStringLiteral("SoundFont illisible : %1").arg(factory.search().path));
        return ExitSomeFailed;
    }
    if (const QString unreadable = setup ? recordSoundFontStack(*setup, factory) : QString(); !unreadable.isEmpty()) {
        report.line(QStringLiteral("SoundFont illisible : %1").arg(unreadable));
        return ExitSomeFailed;
    }

    // Refusals are told and logged in the order of the command line.
    Progress progress;
    int &refused = progress.refused; // told in Anom.log
    int &failed = progress.failed; // not converted for another reason
    int converted = 0;
    int skipped = 0; // up to date, with --resume
    bool logFailed = false;
    bool logged = false;
    const QString anomalyLog = QDir(output).filePath(QStringLiteral("Anom.log"));
    auto logAnomaly = [&](const QString &path) {
        logged = true;
        if (!conversion::appendAnomaly(anomalyLog, path) && !logFailed) {
            logFailed = true;
            report.line(QStringLiteral("impossible d'écrire dans %1").arg(anomalyLog));
        }
    };
    auto refuseAfter = [&](const QString &path, const Reason &why, double wallSeconds, double cpuSeconds) {
        report.line(QStringLiteral("%1 : %2").arg(path, why.text));
        ++refused;
        logAnomaly(path);
        record({path, {}, Status::Refused, why, {}, wallSeconds, cpuSeconds});
    };
    std::vector<ResultRenderer::Job> jobs;
    std::vector<Source> sources;
    QSet<QString> madeFolders;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        progress.filesTotal += inShard(i, options.shard) ? 1 : 0;
    // Every file is read once before any is rendered, for the lengths: with
    // many, that takes a while of its own.
    QElapsedTimer reading;
    reading.start();
    int read = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!inShard(i, options.shard))
            continue;
        if (reading.hasExpired(redrawInterval.count())) {
            report.progress(QStringLiteral("lecture : %1/%2 fichiers lus, %3 refusé(s), %4 en échec")
                                .arg(read)
                                .arg(progress.filesTotal)
                                .arg(refused)
                                .arg(failed));
            reading.restart();
        }
        ++read;
        const media::WorkTimer timer;
        // By its bytes: QFileInfo would lose a name that is not UTF-8.
        const QString path = media::absolutePath(inputs[i].path);
        const auto refuse = [&](const Reason &why) { refuseAfter(path, why, timer.wallSeconds(), timer.cpuSeconds()); };
        if (!inputs[i].problem.code.isEmpty()) {
            refuse(inputs[i].problem);
            continue;
        }
        if (const int error = sourceError(path); error != 0) {
            refuse(systemError(error));
            continue;
        }
        const std::optional<QString> name = !outputFile.isEmpty()
            ? media::fileNameOf(outputFile)
            : conversion::resultName(media::fileNameOf(path), extension);
        if (!name) {
            refuse({QStringLiteral("no_result_name"), QStringLiteral("nom sans « . », pas de nom de résultat")});
            continue;
        }
        QByteArray sourceSha256;
        const std::optional<media::MidiSequence> sequence =
            media::MidiSequence::read(path, media::AudioEngine::sampleRate, options.resume ? &sourceSha256 : nullptr);
        if (!sequence) {
            refuse(unreadable());
            continue;
        }
        const conversion::LengthVerdict verdict =
            conversion::judgeLength(conversion::lengthSeconds(sequence->lengthMs));
        if (verdict != conversion::LengthVerdict::Accepted) {
            refuse(verdict == conversion::LengthVerdict::Empty
                       ? Reason{QStringLiteral("empty"), QStringLiteral("vide (moins d'une seconde)")}
                       : Reason{QStringLiteral("too_long"), QStringLiteral("trop long (plus de 60 minutes)")});
            continue;
        }
        const QString folder =
            inputs[i].resultFolder.isEmpty() ? output : QDir(output).filePath(inputs[i].resultFolder);
        const QString result = QDir(folder).filePath(*name);
        if (sameResults[i]) {
            const Reason why{QStringLiteral("same_result"),
                             QStringLiteral("même résultat qu'un fichier précédent (%1), non converti")
                                 .arg(QDir(output).filePath(sameResults[i]->name))};
            report.line(QStringLiteral("%1 : %2").arg(path, why.text));
            ++failed;
            record({path, result, Status::Failed, why, {}, timer.wallSeconds(), timer.cpuSeconds()});
            continue;
        }
        if (folder != output && !madeFolders.contains(folder)) {
            std::error_code error;
            std::filesystem::create_directories(media::fileSystemPath(folder), error);
            if (error) {
                const Reason why{
                    systemErrorName(error.value()),
                    QStringLiteral("impossible de créer le dossier %1 : %2").arg(folder, systemReason(error.value()))};
                report.line(QStringLiteral("%1 : %2").arg(path, why.text));
                ++failed;
                record({path, result, Status::Failed, why, {}, timer.wallSeconds(), timer.cpuSeconds()});
                continue;
            }
            madeFolders.insert(folder);
        }
        if (options.resume) {
            if (const std::optional<ResultFacts> facts = upToDateResult(result, *setup, sourceSha256)) {
                const Reason why{QStringLiteral("up_to_date"),
                                 QStringLiteral("déjà à jour d'après %1, non refait").arg(sidecarPath(result))};
                ++skipped;
                if (!report.terminal())
                    report.line(QStringLiteral("%1 -> %2 : %3").arg(path, result, why.text));
                record({path, result, Status::Skipped, why, facts, timer.wallSeconds(), timer.cpuSeconds()});
                continue;
            }
        }
        // Never more than the file and the longest its tail may be.
        const std::int64_t frames = sequence->lengthFrames + tail.frames;
        jobs.push_back({path, result, target, frames, options.stems, tail, options.result.normalization});
        sources.push_back({path, frames});
    }

    progress.filesDone = refused + failed + skipped;
    for (const Source &source : sources)
        progress.audioTotal += secondsOf(source.frames);

    const int threads = options.jobs > 0 ? options.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    Interruption interruption;
    QElapsedTimer timer;
    timer.start();
    bool interrupted = false;
    bool outputFailed = false;
    {
        ResultRenderer::TimeLimit limit;
        limit.perJob = std::chrono::nanoseconds(std::llround(options.timeoutSeconds * 1e9));
        ResultRenderer renderer(factory, jobs, threads, limit);
        for (;;) {
            const std::vector<ResultRenderer::Report> reports = renderer.waitForReports(redrawInterval);
            for (const ResultRenderer::Report &r : reports) {
                const ResultRenderer::Job &job = jobs[r.job];
                ++progress.filesDone;
                switch (r.outcome) {
                case ResultRenderer::Outcome::Saved: {
                    ResultFacts facts{job.source, r.sourceSha256,
                                      job.result, r.frames,
                                      r.peakDbfs, r.clippedSamples,
                                      {},         false,
                                      {},         stemEntries(r.stems, job.format.sampleRate)};
                    if (job.normalization.kind != media::Normalization::Kind::None) {
                        facts.gainDb = media::toDbfs(r.gain.factor);
                        facts.gainLimited = r.gain.limited;
                        if (r.loudness)
                            facts.loudnessLufs = *r.loudness + *facts.gainDb;
                    }
                    // Written before the result is told on standard output: a
                    // result told is one that --resume keeps.
                    if (const std::error_code error = setup ? writeSidecar(*setup, facts) : std::error_code()) {
                        const Reason why{systemErrorName(error.value()),
                                         QStringLiteral("résultat écrit, mais pas %1 : %2")
                                             .arg(sidecarPath(job.result), systemReason(error.value()))};
                        report.line(QStringLiteral("%1 : %2").arg(job.source, why.text));
                        ++failed;
                        record({job.source, job.result, Status::Failed, why, facts, r.wallSeconds, r.cpuSeconds});
                        break;
                    }
                    ++converted;
                    report.clearProgress();
                    QByteArray written;
                    for (const media::StemResult &stem : r.stems)
                        written += stem.written ? media::pathBytes(stem.result) + '\n' : QByteArray();
                    if (const QString why = writeStandardOutput(written + media::pathBytes(job.result) + '\n');
                        !why.isEmpty() && !outputFailed) {
                        outputFailed = true;
                        report.line(QStringLiteral("impossible d'écrire sur la sortie standard : %1").arg(why));
                    }
                    if (!report.terminal())
                        report.line(
                            QStringLiteral("%1 -> %2 (%3 s)")
                                .arg(job.source, job.result, secondsText(double(r.frames) / target.sampleRate)));
                    Reason why{QStringLiteral("converted"), QStringLiteral("converti")};
                    if (isSilent(r.peakDbfs) && r.playsNotes) {
                        why = {QStringLiteral("silent"),
                               QStringLiteral("résultat silencieux (crête sous %1 dBFS) alors que le fichier joue des "
                                              "notes : la SoundFont n'a sans doute pas les instruments qu'il demande")
                                   .arg(silentBelowDbfs)};
                        report.line(QStringLiteral("%1 -> %2 : %3").arg(job.source, job.result, why.text));
                    }
                    if (const QString level = levelNote(facts, job.normalization); !level.isEmpty())
                        report.line(QStringLiteral("%1 -> %2 : %3").arg(job.source, job.result, level));
                    record({job.source, job.result, Status::Converted, why, facts, r.wallSeconds, r.cpuSeconds});
                    break;
                }
                case ResultRenderer::Outcome::Unreadable:
                    refuseAfter(job.source, unreadable(), r.wallSeconds, r.cpuSeconds);
                    break;
                case ResultRenderer::Outcome::TooManyStems: {
                    const Reason why{QStringLiteral("too_many_stems"),
                                     QStringLiteral("trop de pistes sur des canaux partagés pour --stems track "
                                                    "(%1 canaux de synthèse au plus), non converti")
                                         .arg(media::Synthesizer::maxGroups)};
                    report.line(QStringLiteral("%1 : %2").arg(job.source, why.text));
                    ++failed;
                    record({job.source, job.result, Status::Failed, why, {}, r.wallSeconds, r.cpuSeconds});
                    break;
                }
                case ResultRenderer::Outcome::NoSynthesizer: {
                    const Reason why{QStringLiteral("no_synthesizer"),
                                     QStringLiteral("plus de synthétiseur disponible, non converti")};
                    report.line(QStringLiteral("%1 : %2").arg(job.source, why.text));
                    ++failed;
                    record({job.source, job.result, Status::Failed, why, {}, r.wallSeconds, r.cpuSeconds});
                    break;
                }
                case ResultRenderer::Outcome::NotWritten: {
                    const Reason why = r.error ? Reason{systemErrorName(r.error.value()),
                                                        QStringLiteral("impossible d'écrire %1 : %2")
                                                            .arg(job.result, systemReason(r.error.value()))}
                                               : Reason{QStringLiteral("not_written"),
                                                        QStringLiteral("impossible d'écrire %1").arg(job.result)};
                    report.line(QStringLiteral("%1 : %2").arg(job.source, why.text));
                    ++failed;
                    record({job.source, job.result, Status::Failed, why, {}, r.wallSeconds, r.cpuSeconds});
                    break;
                }
                case ResultRenderer::Outcome::Cancelled:
                    ++failed;
                    record({job.source,
                            job.result,
                            Status::Interrupted,
                            {QStringLiteral("interrupted"), QStringLiteral("interrompu par un signal")},
                            {},
                            r.wallSeconds,
                            r.cpuSeconds});
                    break;
                case ResultRenderer::Outcome::TimedOut: {
                    const Reason why{QStringLiteral("timeout"),
                                     QStringLiteral("rendu arrêté après %1 s (--timeout), non converti")
                                         .arg(QLocale(QLocale::French).toString(options.timeoutSeconds))};
                    report.line(QStringLiteral("%1 : %2").arg(job.source, why.text));
                    ++failed;
                    logAnomaly(job.source);
                    record({job.source, job.result, Status::Failed, why, {}, r.wallSeconds, r.cpuSeconds});
                    break;
                }
                }
            }
            tellLibraryLines();
            if (interruption.requested() && !interrupted) {
                interrupted = true;
                renderer.cancel();
            }
            progress.audioDone = secondsOf(renderer.renderedFrames());
            progress.elapsed = double(timer.elapsed()) / 1000;
            if (renderer.finished() && reports.empty())
                break;
            report.progress(progressLine(progress));
        }
    }
    report.clearProgress();
    tellLibraryLines();
    if (interrupted) {
        report.line(
            QStringLiteral("interrompu ; %1 fichier(s) converti(s) gardé(s), aucun fichier partiel").arg(converted));
        interruption.endByTheSignal();
    }
    QString summary = QStringLiteral("%1 fichier(s) converti(s) sur %2, ").arg(converted).arg(progress.filesTotal);
    if (options.resume)
        summary += QStringLiteral("%1 déjà à jour, ").arg(skipped);
    summary += QStringLiteral("%1 refusé(s), %2 en échec, en %3 s")
                   .arg(refused)
                   .arg(failed)
                   .arg(secondsText(progress.elapsed));
    if (logged)
        summary += QStringLiteral(" ; refus notés dans %1").arg(anomalyLog);
    report.line(summary);
    return refused + failed > 0 || outputFailed || reportFailed ? ExitSomeFailed : ExitSuccess;
}

} // namespace commandline
