#include "commandline/batch.h"

#include "commandline/filechecks.h"
#include "commandline/inputlist.h"
#include "commandline/interruption.h"
#include "commandline/progress.h"
#include "commandline/systemreason.h"
#include "conversion/anomalylog.h"
#include "conversion/programfolders.h"
#include "conversion/textrules.h"
#include "media/engine/audioengine.h"
#include "media/engine/resultrecording.h"
#include "media/engine/resultrenderer.h"
#include "media/files/filename.h"
#include "media/synth/librarylog.h"
#include "media/synth/midisequence.h"
#include "media/synth/soundfont.h"
#include "media/synth/synthfactory.h"
#include "media/wav/wavformat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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

media::SoundFontSearch soundFontFor(const Options &options)
{
    if (options.soundFont.isEmpty())
        return media::findSoundFont();
    const QFileInfo info(options.soundFont);
    media::SoundFontSearch search;
    search.lookedAt.append(options.soundFont);
    if (info.isFile() && info.isReadable())
        search.path = options.soundFont;
    return search;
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
    const std::vector<Input> inputs = gatherInputs(paths, options.recursive);
    const std::vector<std::optional<std::size_t>> sameResults = earlierSameResults(inputs);

    const QString output = QDir(options.output.isEmpty() ? QDir::currentPath() : options.output).absolutePath();
    if (const QString why = outputFolderProblem(output); !why.isEmpty()) {
        report.line(QStringLiteral("impossible d'écrire dans le dossier de sortie %1 : %2").arg(output, why));
        return ExitSomeFailed;
    }

    const QString templatePath = programFolders(programDirectory).directories.chsamp + QStringLiteral("EchWav/")
        + options.format + QStringLiteral(".wav");
    const std::optional<media::WavFileInfo> format = media::readWavTemplate(templatePath);
    if (!format) {
        report.line(QStringLiteral("modèle introuvable ou illisible : %1").arg(templatePath));
        return ExitSomeFailed;
    }

    // The libraries' own lines, told as the program's; dropped where the
    // program tells the problem itself (a SoundFont that cannot be loaded).
    media::LibraryLog libraryLog;
    const auto tellLibraryLines = [&] {
        for (const media::LibraryLog::Line &l : libraryLog.take())
            report.line(QStringLiteral("%1 signale : %2").arg(l.library, l.text));
    };

    // Loaded once for every conversion.
    media::SynthFactory factory(soundFontFor(options), media::AudioEngine::sampleRate);
    switch (factory.waitUntilSettled()) {
    case media::SoundFontState::Missing:
        report.line(QStringLiteral("aucune SoundFont trouvée (cherchée : %1)")
                        .arg(factory.search().lookedAt.join(QStringLiteral(", "))));
        return ExitSomeFailed;
    case media::SoundFontState::Unusable:
        report.line(QStringLiteral("SoundFont inutilisable : %1").arg(factory.search().path));
        return ExitSomeFailed;
    case media::SoundFontState::Loading:
    case media::SoundFontState::Loaded:
        break;
    }
    tellLibraryLines();

    // Refusals are told and logged in the order of the command line.
    Progress progress;
    int &refused = progress.refused; // told in Anom.log
    int &failed = progress.failed; // not converted for another reason
    int converted = 0;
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
    auto refuse = [&](const QString &path, const QString &why) {
        report.line(QStringLiteral("%1 : %2").arg(path, why));
        ++refused;
        logAnomaly(path);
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
        // By its bytes: QFileInfo would lose a name that is not UTF-8.
        const QString path = media::absolutePath(inputs[i].path);
        if (!inputs[i].problem.isEmpty()) {
            refuse(path, inputs[i].problem);
            continue;
        }
        if (const QString why = sourceProblem(path); !why.isEmpty()) {
            refuse(path, why);
            continue;
        }
        const std::optional<QString> name = conversion::resultName(media::fileNameOf(path));
        if (!name) {
            refuse(path, QStringLiteral("nom sans « . », pas de nom de résultat"));
            continue;
        }
        const std::optional<media::MidiSequence> sequence =
            media::MidiSequence::read(path, media::AudioEngine::sampleRate);
        if (!sequence) {
            refuse(path, QStringLiteral("illisible"));
            continue;
        }
        const conversion::LengthVerdict verdict =
            conversion::judgeLength(conversion::lengthSeconds(sequence->lengthMs));
        if (verdict != conversion::LengthVerdict::Accepted) {
            refuse(path,
                   verdict == conversion::LengthVerdict::Empty ? QStringLiteral("vide (moins d'une seconde)")
                                                               : QStringLiteral("trop long (plus de 60 minutes)"));
            continue;
        }
        const QString folder =
            inputs[i].resultFolder.isEmpty() ? output : QDir(output).filePath(inputs[i].resultFolder);
        const QString result = QDir(folder).filePath(*name);
        if (sameResults[i]) {
            report.line(
                QStringLiteral("%1 : même résultat qu'un fichier précédent (%2), non converti").arg(path, result));
            ++failed;
            continue;
        }
        if (folder != output && !madeFolders.contains(folder)) {
            std::error_code error;
            std::filesystem::create_directories(media::fileSystemPath(folder), error);
            if (error) {
                report.line(QStringLiteral("%1 : impossible de créer le dossier %2 : %3")
                                .arg(path, folder, systemReason(error.value())));
                ++failed;
                continue;
            }
            madeFolders.insert(folder);
        }
        const std::int64_t frames = sequence->lengthFrames + media::resultTailFrames;
        jobs.push_back({path, result, format->format, frames});
        sources.push_back({path, frames});
    }

    progress.filesDone = refused + failed;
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
                case ResultRenderer::Outcome::Saved:
                    ++converted;
                    report.clearProgress();
                    if (const QString why = writeStandardOutput(media::pathBytes(job.result) + '\n');
                        !why.isEmpty() && !outputFailed) {
                        outputFailed = true;
                        report.line(QStringLiteral("impossible d'écrire sur la sortie standard : %1").arg(why));
                    }
                    if (!report.terminal())
                        report.line(QStringLiteral("%1 -> %2 (%3 s)")
                                        .arg(job.source, job.result, secondsText(secondsOf(sources[r.job].frames))));
                    break;
                case ResultRenderer::Outcome::Unreadable:
                    refuse(job.source, QStringLiteral("illisible"));
                    break;
                case ResultRenderer::Outcome::NoSynthesizer:
                    report.line(QStringLiteral("%1 : plus de synthétiseur disponible, non converti").arg(job.source));
                    ++failed;
                    break;
                case ResultRenderer::Outcome::NotWritten:
                    report.line(r.error ? QStringLiteral("%1 : impossible d'écrire %2 : %3")
                                              .arg(job.source, job.result, systemReason(r.error.value()))
                                        : QStringLiteral("%1 : impossible d'écrire %2").arg(job.source, job.result));
                    ++failed;
                    break;
                case ResultRenderer::Outcome::Cancelled:
                    ++failed;
                    break;
                case ResultRenderer::Outcome::TimedOut:
                    report.line(QStringLiteral("%1 : rendu arrêté après %2 s (--timeout), non converti")
                                    .arg(job.source, QLocale(QLocale::French).toString(options.timeoutSeconds)));
                    ++failed;
                    logAnomaly(job.source);
                    break;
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
    QString summary = QStringLiteral("%1 fichier(s) converti(s) sur %2, %3 refusé(s), %4 en échec, en %5 s")
                          .arg(converted)
                          .arg(progress.filesTotal)
                          .arg(refused)
                          .arg(failed)
                          .arg(secondsText(progress.elapsed));
    if (logged)
        summary += QStringLiteral(" ; refus notés dans %1").arg(anomalyLog);
    report.line(summary);
    return refused + failed > 0 || outputFailed ? ExitSomeFailed : ExitSuccess;
}

} // namespace commandline
