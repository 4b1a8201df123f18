#include "media/engine/resultrenderer.h"

#include "media/engine/audioengine.h"
#include "media/engine/resultrecording.h"
#include "media/engine/worktimer.h"
#include "media/files/filename.h"
#include "media/files/resultfiles.h"
#include "media/midi/midifile.h"
#include "media/synth/midiplayer.h"
#include "media/synth/midisequence.h"
#include "media/synth/synthfactory.h"
#include "media/wav/outputfile.h"
#include "media/wav/resultwriter.h"

#include <algorithm>

namespace media {

ResultRenderer::ResultRenderer(SynthFactory &factory, std::size_t count, JobAt jobAt, int threads, TimeLimit limit,
                               Screen screen)
    : m_factory(factory)
    , m_count(count)
    , m_jobAt(std::move(jobAt))
    , m_limit(limit)
    , m_screen(std::move(screen))
{
    const std::size_t workers = std::min<std::size_t>(std::size_t(std::max(threads, 1)), m_count);
    m_threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { work(); });
}

ResultRenderer::ResultRenderer(SynthFactory &factory, std::vector<Job> jobs, int threads, TimeLimit limit)
    : ResultRenderer(factory, std::make_shared<const std::vector<Job>>(std::move(jobs)), threads, limit)
{
}

ResultRenderer::ResultRenderer(SynthFactory &factory, std::shared_ptr<const std::vector<Job>> jobs, int threads,
                               TimeLimit limit)
    : ResultRenderer(
        factory, jobs->size(), [jobs](std::size_t i) { return (*jobs)[i]; }, threads, limit)
{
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
    return m_reported == m_count;
}

std::vector<ResultRenderer::Report> ResultRenderer::waitForReports(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_news.wait_for(lock, timeout, [this] { return !m_reports.empty() || m_reported == m_count; });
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
        if (index >= m_count)
            return;
        const WorkTimer timer;
        Report report;
        report.job = index;
        if (m_cancel.load()) {
            report.outcome = Outcome::NotStarted;
        } else {
            Job job = m_jobAt(index);
            report.outcome = readAndConvert(job, player, report);
        }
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

ResultRenderer::Outcome ResultRenderer::readAndConvert(Job &job, MidiPlayer &player, Report &report)
{
    report.record.source = job.source;
    report.record.result = job.result;
    if (job.verdict.has_value()) {
        m_sourcesRead.fetch_add(1, std::memory_order_relaxed);
        report.verdict = std::move(job.verdict);
        return Outcome::Screened;
    }
    WholeFile file = readWholeFile(job.source, maxMidiFileSize);
    m_sourcesRead.fetch_add(1, std::memory_order_relaxed);
    SourceRead read;
    read.failure = file.failure;
    read.error = file.error;
    read.size = file.bytes.size();
    std::optional<MidiSequence> sequence;
    if (file.failure == WholeFile::Failure::None) {
        read.sha256 = sha256Hex(file.bytes);
        sequence = MidiSequence::fromBytes(file.bytes, AudioEngine::sampleRate);
        read.sequence = sequence ? &*sequence : nullptr;
    }
    // Nothing of the bytes is kept past the sequence made of them.
    file.bytes = {};
    report.record.sourceSha256 = read.sha256;
    if (m_screen) {
        if (std::any verdict = m_screen(report.job, job, read); verdict.has_value()) {
            report.verdict = std::move(verdict);
            return Outcome::Screened;
        }
    }
    if (!sequence) {
        report.readFailure = read.failure;
        if (read.failure == WholeFile::Failure::System)
            report.error = std::error_code(read.error, std::generic_category());
        return Outcome::Unreadable;
    }
    job.frames = sequence->lengthFrames + job.tail.frames;
    m_toRender.fetch_add(job.frames, std::memory_order_relaxed);
    return convert(job, std::move(*sequence), player, report);
}

// What the engine does for the window's conversion, without the engine: play
// the file from a fresh synthesiser's first frame on, block by block, up to
// its tail's end (half a second after its end for the window) and never past
// the job's length, each block written into the result as it comes.
ResultRenderer::Outcome ResultRenderer::convert(const Job &job, MidiSequence read, MidiPlayer &player, Report &report)
{
    std::error_code &error = report.error;
    report.record.playsNotes = read.playsNotes(job.frames);
    if (job.stems != StemMode::None)
        return convertStems(job, std::move(read), report);
    const auto sequence = std::make_shared<const MidiSequence>(std::move(read));
    std::shared_ptr<Synthesizer> synth = player.nextSynthesizer();
    if (!synth)
        return Outcome::NoSynthesizer;
    // Read before anything is written: what the result now in place leaves.
    const StaleCompanions stale(job.result);
    const std::function<bool()> overTime = timeLimit();

    float gain = 1.0f;
    if (job.normalization.kind != Normalization::Kind::None) {
        // Measured as the result will be written, before quantising: float
        // samples at its rate and channels, kept nowhere.
        const WavFormat measured = measuringFormat(job.format);
        DiscardedFile nowhere;
        LevelMeter meter(measured.channels, measured.sampleRate);
        ResultWriter measuring(nowhere, measured, AudioEngine::sampleRate);
        measuring.setMeter(&meter);
        const Outcome outcome = renderInto(job, player, sequence, std::move(synth), measuring, false, overTime);
        if (outcome != Outcome::Saved)
            return outcome;
        if (!measuring.finish())
            return Outcome::NotWritten;
        // Again from a fresh synthesiser, so that both passes render the same mix.
        if (!(synth = player.nextSynthesizer()))
            return Outcome::NoSynthesizer;
        gain = normalizedGain(job, meter.levels(), report);
    }

    ResultWriter writer(job.result, job.format, AudioEngine::sampleRate);
    if (writer.failed()) {
        error = writer.error();
        return Outcome::NotWritten;
    }
    writer.setGain(gain);
    if (const Outcome outcome = renderInto(job, player, sequence, std::move(synth), writer, true, overTime);
        outcome != Outcome::Saved) {
        if (outcome == Outcome::NotWritten)
            error = writer.error();
        return outcome;
    }
    if (m_cancel.load())
        return Outcome::Cancelled;
    if (overTime())
        return Outcome::TimedOut;
    if (!writer.complete() || !putInPlace(writer, stale, error)) {
        error = error ? error : writer.error();
        return Outcome::NotWritten;
    }
    stale.removeStems();
    report.record.measures = FileMeasures{writer.writtenFrames(), writer.peakDbfs(), writer.clippedSamples()};
    return Outcome::Saved;
}

bool ResultRenderer::putInPlace(ResultWriter &writer, const StaleCompanions &stale, std::error_code &error)
{
    // The old sidecar goes first: it must never describe the new result.
    if ((error = stale.removeSidecar()))
        return false;
    if (writer.commit())
        return true;
    error = writer.error();
    return false;
}

std::function<bool()> ResultRenderer::timeLimit() const
{
    // Looked at once per block, a few microseconds of work.
    const Clock &clock = m_limit.clock ? *m_limit.clock : m_steadyClock;
    const std::chrono::nanoseconds start = clock.now();
    const std::chrono::nanoseconds limit = m_limit.perJob;
    return [&clock, start, limit] { return limit.count() > 0 && clock.now() - start > limit; };
}

float ResultRenderer::normalizedGain(const Job &job, const Levels &levels, Report &report)
{
    const Gain reaching = normalizationGain(job.normalization, levels);
    const float gain = unclippedGain(job.format, reaching.factor, levels.peak, levels.truePeak);
    // Lowered for the lossy decoder's headroom; for the others, by a
    // rounding step at most, which is not worth telling.
    const bool limited = reaching.limited || (lossyHeadroomDb(job.format.container) > 0 && gain < reaching.factor);
    const double gainDb = toDbfs(gain);
    report.record.normalization = NormalizationApplied{
        gainDb, limited, levels.loudness ? std::optional<double>(*levels.loudness + gainDb) : std::nullopt};
    return gain;
}

ResultRenderer::Outcome ResultRenderer::renderInto(const Job &job, MidiPlayer &player,
                                                   std::shared_ptr<const MidiSequence> sequence,
                                                   std::shared_ptr<Synthesizer> synth, ResultWriter &writer,
                                                   bool counted, const std::function<bool()> &overTime)
{
    player.open(std::move(sequence), std::move(synth));
    player.play();
    std::vector<float> mix(2 * AudioEngine::blockFrames);
    ResultLength length(job.tail);
    for (std::int64_t rendered = 0; !length.complete() && rendered < job.frames;) {
        if (m_cancel.load(std::memory_order_relaxed))
            return Outcome::Cancelled;
        if (overTime())
            return Outcome::TimedOut;
        const int end = player.render(mix.data(), AudioEngine::blockFrames);
        const int frames =
            int(std::min<std::int64_t>(length.take(AudioEngine::blockFrames, end, mix.data()), job.frames - rendered));
        // A failed write ends the job at once: nothing more can make it whole.
        if (!writer.appendStereo(mix.data(), std::size_t(frames)))
            return Outcome::NotWritten;
        rendered += frames;
        if (counted)
            m_rendered.fetch_add(frames, std::memory_order_relaxed);
    }
    return Outcome::Saved;
}

} // namespace media
