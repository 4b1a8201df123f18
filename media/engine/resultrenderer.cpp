#include "media/engine/resultrenderer.h"

#include "media/engine/audioengine.h"
#include "media/engine/resultrecording.h"
#include "media/engine/worktimer.h"
#include "media/files/filename.h"
#include "media/synth/midiplayer.h"
#include "media/synth/midisequence.h"
#include "media/synth/synthfactory.h"
#include "media/wav/resultwriter.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace media {

ResultRenderer::ResultRenderer(SynthFactory &factory, std::vector<Job> jobs, int threads, TimeLimit limit)
    : m_factory(factory)
    , m_jobs(std::move(jobs))
    , m_limit(limit)
{
    const std::size_t count = std::min<std::size_t>(std::size_t(std::max(threads, 1)), m_jobs.size());
    m_threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_threads.emplace_back([this] { work(); });
}

ResultRenderer::~ResultRenderer()
{
    cancel();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ResultRenderer::cancel()
{
    m_cancel.store(true);
}

bool ResultRenderer::finished() const
{
    std::lock_guard lock(m_mutex);
    return m_reported == m_jobs.size();
}

std::vector<ResultRenderer::Report> ResultRenderer::waitForReports(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_news.wait_for(lock, timeout, [this] { return !m_reports.empty() || m_reported == m_jobs.size(); });
    std::vector<Report> reports;
    reports.swap(m_reports);
    return reports;
}

void ResultRenderer::work()
{
    // One player for all the worker's files: it lets its last synthesiser go
    // only once the next one is made, so that FluidSynth never finds its
    // SoundFont unused between two files and frees the samples it would have
    // to read again.
    MidiPlayer player(m_factory);
    for (;;) {
        const std::size_t index = m_nextJob.fetch_add(1);
        if (index >= m_jobs.size())
            return;
        const WorkTimer timer;
        Report report;
        report.job = index;
        report.outcome = m_cancel.load() ? Outcome::Cancelled : convert(m_jobs[index], player, report);
        report.wallSeconds = timer.wallSeconds();
        report.cpuSeconds = timer.cpuSeconds();
        {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(std::move(report));
            ++m_reported;
        }
        m_news.notify_all();
    }
}

// What the engine does for the window's conversion, without the engine: play
// the file from a fresh synthesiser's first frame on, block by block, up to
// half a second after its end and never past the accepted length (the file may
// have changed since it was judged), each block written into the result as it
// comes.
ResultRenderer::Outcome ResultRenderer::convert(const Job &job, MidiPlayer &player, Report &report)
{
    std::error_code &error = report.error;
    std::optional<MidiSequence> sequence =
        MidiSequence::read(job.source, AudioEngine::sampleRate, &report.sourceSha256);
    if (!sequence)
        return Outcome::Unreadable;
    report.playsNotes = sequence->playsNotes(job.frames);
    if (job.stems != StemMode::None)
        return convertStems(job, std::move(*sequence), report);
    std::shared_ptr<Synthesizer> synth = m_factory.make();
    if (!synth)
        return Outcome::NoSynthesizer;
    // A description whose name would be too long cannot be there.
    if (!job.description.isEmpty() && ::unlink(pathBytes(job.description).constData()) != 0 && errno != ENOENT
        && errno != ENAMETOOLONG) {
        error = std::error_code(errno, std::generic_category());
        return Outcome::NotWritten;
    }
    player.open(std::make_shared<const MidiSequence>(std::move(*sequence)), std::move(synth));
    // The file's own time starts once its synthesiser is ready, whatever the
    // SoundFont costs; looked at once per block, a few microseconds of work.
    const Clock &clock = m_limit.clock ? *m_limit.clock : m_steadyClock;
    const std::chrono::nanoseconds start = clock.now();
    const auto overTime = [&] { return m_limit.perJob.count() > 0 && clock.now() - start > m_limit.perJob; };
    ResultWriter writer(job.result, job.format, AudioEngine::sampleRate);
    if (writer.failed()) {
        error = writer.error();
        return Outcome::NotWritten;
    }

    player.play();
    std::vector<float> mix(2 * AudioEngine::blockFrames);
    ResultLength length;
    for (std::int64_t rendered = 0; !length.complete() && rendered < job.frames;) {
        if (m_cancel.load(std::memory_order_relaxed))
            return Outcome::Cancelled;
        if (overTime())
            return Outcome::TimedOut;
        const int end = player.render(mix.data(), AudioEngine::blockFrames);
        const int frames =
            int(std::min<std::int64_t>(length.take(AudioEngine::blockFrames, end), job.frames - rendered));
        // A failed write ends the job at once: nothing more can make it whole.
        if (!writer.appendStereo(mix.data(), std::size_t(frames))) {
            error = writer.error();
            return Outcome::NotWritten;
        }
        rendered += frames;
        m_rendered.fetch_add(frames, std::memory_order_relaxed);
    }
    if (m_cancel.load())
        return Outcome::Cancelled;
    if (overTime())
        return Outcome::TimedOut;
    if (writer.finish()) {
        report.frames = writer.writtenFrames();
        report.peakDbfs = writer.peakDbfs();
        return Outcome::Saved;
    }
    error = writer.error();
    return Outcome::NotWritten;
}

} // namespace media
