#include "media/render/resultrenderer.h"

#include "media/files/resultfiles.h"
#include "media/midi/midifile.h"
#include "media/render/blocksource.h"
#include "media/render/resulttail.h"
#include "media/render/resultwriters.h"
#include "media/render/synthesizersupply.h"
#include "media/render/worktimer.h"
#include "media/synth/enginerate.h"
#include "media/synth/midisequence.h"
#include "media/wav/resultwriter.h"

#include <algorithm>

#include <pthread.h>

namespace media {

namespace {

// Bytes the caller holds, judged as a file's reading would judge them.
WholeFile heldFile(const std::vector<std::uint8_t> &bytes)
{
    WholeFile file;
    if (bytes.size() > maxMidiFileSize)
        file.failure = WholeFile::Failure::TooBig;
    else
        file.bytes = bytes;
    return file;
}

} // namespace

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
    // Named, so that a look at the process's threads tells the renderer's.
    pthread_setname_np(pthread_self(), workerThreadName);
    // One supply for all the worker's files, so that each renews the
    // synthesiser of the one before.
    SynthesizerSupply supply(m_factory);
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
            report.outcome = readAndConvert(job, supply, report);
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

ResultRenderer::Outcome ResultRenderer::readAndConvert(Job &job, SynthesizerSupply &supply, Report &report)
{
    report.record.source = job.source;
    report.record.result = job.result;
    if (job.verdict.has_value()) {
        m_sourcesRead.fetch_add(1, std::memory_order_relaxed);
        report.verdict = std::move(job.verdict);
        return Outcome::Screened;
    }
    WholeFile file = job.bytes ? heldFile(*job.bytes) : readWholeFile(job.source, maxMidiFileSize);
    m_sourcesRead.fetch_add(1, std::memory_order_relaxed);
    SourceRead read;
    read.failure = file.failure;
    read.error = file.error;
    read.size = file.bytes.size();
    std::optional<MidiSequence> sequence;
    if (file.failure == WholeFile::Failure::None) {
        read.sha256 = sha256Hex(file.bytes);
        sequence = MidiSequence::fromBytes(file.bytes, engineSampleRate);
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
    job.frames = sequence->lengthFrames + job.tail.longestFrames;
    m_toRender.fetch_add(job.frames, std::memory_order_relaxed);
    return convert(job, std::move(*sequence), supply, report);
}

// What the engine does for the window's conversion, without the engine: play
// the file from a fresh synthesiser's first frame on, block by block, up to
// its tail's end (half a second after its end for the window) and never past
// the job's length, each block written into the result as it comes. With
// stems, one file per stem beside the mix, from the same synthesiser pass.
// Every file is written into its temporary file as the blocks come; they are
// put in place only once all are complete.
ResultRenderer::Outcome ResultRenderer::convert(const Job &job, MidiSequence read, SynthesizerSupply &supply,
                                                Report &report)
{
    std::error_code &error = report.error;
    report.record.playsNotes = read.playsNotes(job.frames);
    std::optional<StemLayout> layout;
    if (job.stems != StemMode::None && !(layout = StemLayout::of(read, job.stems)))
        return Outcome::TooManyStems;
    const int groups = layout ? layout->groups() : 0;
    const std::vector<StemLayout::Stem> stems = layout ? layout->stems() : std::vector<StemLayout::Stem>{};
    const auto sequence = std::make_shared<const MidiSequence>(std::move(read));
    std::shared_ptr<Synthesizer> synth = supply.next(groups);
    if (!synth)
        return Outcome::NoSynthesizer;
    // Read before anything is written: what the result now in place leaves.
    const std::optional<StaleCompanions> stale =
        job.memory ? std::nullopt : std::optional<StaleCompanions>(std::in_place, job.result);
    const std::function<bool()> overTime = timeLimit();

    // One gain for the mix and every stem, so that the stems still add up to
    // the mix: measured in a first pass, as the result will be written but
    // kept nowhere, and limited by the loudest of them all, so that no stem
    // clips either.
    float gain = 1.0f;
    if (job.normalization.kind != Normalization::Kind::None) {
        {
            ResultWriters measuring(job.format, stems.size());
            BlockSource source(sequence, std::move(synth), layout, engineBlockFrames);
            if (const Outcome outcome = renderPass(job, source, measuring, false, overTime, error);
                outcome != Outcome::Saved)
                return outcome;
            if (!measuring.finish()) {
                error = std::make_error_code(std::errc::io_error);
                return Outcome::NotWritten;
            }
            gain = normalizedGain(job, measuring.levels(), report);
        }
        // Again from a fresh synthesiser, so that both passes render the same mix.
        if (!(synth = supply.next(groups)))
            return Outcome::NoSynthesizer;
    }

    std::optional<ResultWriters> kept;
    if (job.memory)
        kept.emplace(*job.memory, job.result, stems, job.format);
    else
        kept.emplace(job.result, stems, job.format);
    ResultWriters &writers = *kept;
    if (const ResultWriter *failed = writers.failed()) {
        error = failed->error();
        return Outcome::NotWritten;
    }
    writers.setGain(gain);
    BlockSource source(sequence, std::move(synth), std::move(layout), engineBlockFrames);
    if (const Outcome outcome = renderPass(job, source, writers, true, overTime, error); outcome != Outcome::Saved)
        return outcome;
    if (m_cancel.load())
        return Outcome::Cancelled;
    if (overTime())
        return Outcome::TimedOut;
    if (const ResultWriter *incomplete = writers.complete()) {
        error = incomplete->error();
        return Outcome::NotWritten;
    }
    if (job.memory)
        writers.keep(source.programs(), report.record.stems);
    else if ((error = writers.putInPlace(*stale, source.programs(), report.record.stems)))
        return Outcome::NotWritten;
    report.record.measures =
        FileMeasures{writers.mix().writtenFrames(), writers.mix().peakDbfs(), writers.mix().clippedSamples()};
    return Outcome::Saved;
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

ResultRenderer::Outcome ResultRenderer::renderPass(const Job &job, BlockSource &source, ResultWriters &writers,
                                                   bool counted, const std::function<bool()> &overTime,
                                                   std::error_code &error)
{
    ResultLength length(job.tail);
    for (std::int64_t rendered = 0; !length.complete() && rendered < job.frames;) {
        if (m_cancel.load(std::memory_order_relaxed))
            return Outcome::Cancelled;
        if (overTime())
            return Outcome::TimedOut;
        bool rendering = true;
        const int end = source.render(engineBlockFrames, rendering);
        if (!rendering) {
            error = std::make_error_code(std::errc::io_error);
            return Outcome::NotWritten;
        }
        const int frames =
            int(std::min<std::int64_t>(length.take(engineBlockFrames, end, source.mix()), job.frames - rendered));
        // A failed write ends the job at once: nothing more can make it whole.
        if (const ResultWriter *failed = writers.append(source, frames)) {
            error = failed->error();
            return Outcome::NotWritten;
        }
        rendered += frames;
        if (counted)
            m_rendered.fetch_add(frames, std::memory_order_relaxed);
    }
    return Outcome::Saved;
}

} // namespace media
