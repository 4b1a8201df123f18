#include "commandline/batch.h"

#include "commandline/interruption.h"
#include "commandline/progress.h"
#include "conversion/anomalylog.h"
#include "conversion/programfolders.h"
#include "conversion/textrules.h"
#include "media/engine/audioengine.h"
#include "media/engine/resultrecording.h"
#include "media/engine/resultrenderer.h"
#include "media/synth/midisequence.h"
#include "media/synth/soundfont.h"
#include "media/synth/synthfactory.h"
#include "media/wav/wavformat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <cstdio>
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
        std::fprintf(stderr, "midiwav : %s\n", text.toLocal8Bit().constData());
    }

    void progress(const QString &text)
    {
        if (!m_terminal)
            return;
        std::fprintf(stderr, "\r\033[Kmidiwav : %s", text.toLocal8Bit().constData());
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

// A writable folder: one where a file can be made, which also tells a
// read-only file system apart, as root too.
bool writableFolder(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return false;
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".midiwav-XXXXXX")));
    return probe.open();
}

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

    const QString output = QDir(options.output.isEmpty() ? QDir::currentPath() : options.output).absolutePath();
    if (!writableFolder(output)) {
        report.line(QStringLiteral("impossible d'écrire dans le dossier de sortie %1").arg(output));
        return ExitSomeFailed;
    }

    const QString templatePath = programFolders(programDirectory).directories.chsamp + QStringLiteral("EchWav/")
        + options.format + QStringLiteral(".wav");
    const std::optional<media::WavFileInfo> format = media::readWavTemplate(templatePath);
    if (!format) {
        report.line(QStringLiteral("modèle introuvable ou illisible : %1").arg(templatePath));
        return ExitSomeFailed;
    }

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

    // Refusals are told and logged in the order of the command line.
    bool failed = false;
    bool logFailed = false;
    const QString anomalyLog = QDir(output).filePath(QStringLiteral("Anom.log"));
    auto refuse = [&](const QString &path, const QString &why) {
        report.line(QStringLiteral("%1 : %2").arg(path, why));
        failed = true;
        if (!conversion::appendAnomaly(anomalyLog, path) && !logFailed) {
            logFailed = true;
            report.line(QStringLiteral("impossible d'écrire dans %1").arg(anomalyLog));
        }
    };
    std::vector<ResultRenderer::Job> jobs;
    std::vector<Source> sources;
    QSet<QString> results;
    for (const QString &file : options.files) {
        const QFileInfo info(file);
        const QString path = info.absoluteFilePath();
        if (!info.isFile()) {
            refuse(path, QStringLiteral("fichier introuvable"));
            continue;
        }
        const std::optional<QString> name = conversion::resultName(info.fileName());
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
        const QString result = QDir(output).filePath(*name);
        if (results.contains(result)) {
            report.line(
                QStringLiteral("%1 : même résultat qu'un fichier précédent (%2), non converti").arg(path, result));
            failed = true;
            continue;
        }
        results.insert(result);
        const std::int64_t frames = sequence->lengthFrames + media::resultTailFrames;
        jobs.push_back({path, result, format->format, frames});
        sources.push_back({path, frames});
    }

    Progress progress;
    progress.filesTotal = int(jobs.size());
    for (const Source &source : sources)
        progress.audioTotal += secondsOf(source.frames);

    const int threads = options.jobs > 0 ? options.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    const Interruption interruption;
    QElapsedTimer timer;
    timer.start();
    bool interrupted = false;
    {
        ResultRenderer renderer(factory, jobs, threads);
        for (;;) {
            const std::vector<ResultRenderer::Report> reports = renderer.waitForReports(redrawInterval);
            for (const ResultRenderer::Report &r : reports) {
                const ResultRenderer::Job &job = jobs[r.job];
                switch (r.outcome) {
                case ResultRenderer::Outcome::Saved:
                    ++progress.filesDone;
                    if (!report.terminal())
                        report.line(QStringLiteral("%1 -> %2 (%3 s)")
                                        .arg(job.source, job.result, secondsText(secondsOf(sources[r.job].frames))));
                    break;
                case ResultRenderer::Outcome::Unreadable:
                    refuse(job.source, QStringLiteral("illisible"));
                    break;
                case ResultRenderer::Outcome::NoSynthesizer:
                    report.line(QStringLiteral("%1 : plus de synthétiseur disponible, non converti").arg(job.source));
                    failed = true;
                    break;
                case ResultRenderer::Outcome::NotWritten:
                    report.line(QStringLiteral("%1 : impossible d'écrire %2").arg(job.source, job.result));
                    failed = true;
                    break;
                case ResultRenderer::Outcome::Cancelled:
                    failed = true;
                    break;
                }
            }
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
    if (interrupted) {
        report.line(QStringLiteral("interrompu ; %1 fichier(s) converti(s) gardé(s), aucun fichier partiel")
                        .arg(progress.filesDone));
        return ExitInterrupted;
    }
    report.line(QStringLiteral("%1 fichier(s) converti(s) sur %2 en %3 s")
                    .arg(progress.filesDone)
                    .arg(options.files.size())
                    .arg(secondsText(progress.elapsed)));
    return failed ? ExitSomeFailed : ExitSuccess;
}

} // namespace commandline
