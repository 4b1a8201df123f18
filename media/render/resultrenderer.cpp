#include "media/render/resultrenderer.h"

#include "media/files/resultfiles.h"
#include "media/midi/midifile.h"
#include "media/render/beatgrid.h"
#include "media/render/blocksource.h"
#include "media/render/notetracker.h"
#include "media/render/resulttail.h"
#include "media/render/resultwriters.h"
#include "media/render/synthesizersupply.h"
#include "media/render/worktimer.h"
#include "media/synth/enginerate.h"
#include "media/synth/midisequence.h"
#include "media/wav/resultwriter.h"

#include <algorithm>
#include <cmath>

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

class ResultRenderer::Supplies {
public:
    Supplies(SynthFactory &factory, const std::vector<SynthFactory *> &soundFonts)
        : m_soundFonts(soundFonts)
        , m_plain(factory)
    {
        m_chosen.resize(soundFonts.size());
    }
    // The supply of the SoundFont a variation plays; null for a choice
    // beyond those given.
    SynthesizerSupply *of(const Variation &variation)
    {
        if (variation.soundFont < 0)
            return &m_plain;
        const std::size_t k = std::size_t(variation.soundFont);
        if (k >= m_soundFonts.size())
            return nullptr;
        if (!m_chosen[k])
            m_chosen[k] = std::make_unique<SynthesizerSupply>(*m_soundFonts[k]);
        return m_chosen[k].get();
    }

private:
    const std::vector<SynthFactory *> &m_soundFonts;
    SynthesizerSupply m_plain;
    std::vector<std::unique_ptr<SynthesizerSupply>> m_chosen;
};

ResultRenderer::ResultRenderer(SynthFactory &factory, std::size_t count, JobAt jobAt, int threads, TimeLimit limit,
                               Screen screen, std::vector<SynthFactory *> soundFonts)
    : m_factory(factory)
    , m_count(count)
    , m_jobAt(std::move(jobAt))
    , m_limit(limit)
    , m_screen(std::move(screen))
    , m_soundFonts(std::move(soundFonts))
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
    // One supply for all the worker's files of a SoundFont, so that each
    // renews the synthesiser of the one before.
    Supplies supplies(m_factory, m_soundFonts);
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
            report.outcome = readAndConvert(job, supplies, report);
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

ResultRenderer::Outcome ResultRenderer::readAndConvert(Job &job, Supplies &supplies, Report &report)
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
    // Drawn once the bytes are known, from their hash: the tempo drawn is
    // needed to read them.
    Variation &variation = report.record.variation;
    variation = job.variation;
    if (file.failure == WholeFile::Failure::None) {
        read.sha256 = sha256Hex(file.bytes);
        if (job.draw)
            variation = drawVariation(job.variation, *job.draw, read.sha256);
        sequence = MidiSequence::fromBytes(file.bytes, engineSampleRate, variation.tempo);
        read.sequence = sequence ? &*sequence : nullptr;
    }
    report.record.draw = job.draw;
    read.variation = &variation;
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
    SynthesizerSupply *supply = supplies.of(variation);
    if (!supply)
        return Outcome::NoSynthesizer;
    return convert(job, std::move(*sequence), *supply, report);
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
    const SynthSetup setup{read.ports, read.standard, layout ? layout->groups() : 0};
    const std::vector<StemLayout::Stem> stems = layout ? layout->stems() : std::vector<StemLayout::Stem>{};
    const auto sequence = std::make_shared<const MidiSequence>(std::move(read));
    const Variation &variation = report.record.variation;
    std::shared_ptr<Synthesizer> synth = supply.next(setup);
    if (!synth || !applyEffects(*synth, variation))
        return Outcome::NoSynthesizer;
    // Read before anything is written: what the result now in place leaves.
    const std::optional<StaleCompanions> stale =
        job.memory ? std::nullopt : std::optional<StaleCompanions>(std::in_place, job.result);
    const std::function<bool()> overTime = timeLimit();

    const Passes passes{job, variation, sequence, layout, stems.size(), overTime};
    const auto nextSynth = [&] {
        synth = supply.next(setup);
        return synth && applyEffects(*synth, variation);
    };

    // Each stem brought to its loudness, measured in a pass of its own; the
    // mix, their sum, follows.
    std::vector<float> stemGains;
    if (job.stemLoudness && layout) {
        if (const Outcome outcome = measure(passes, std::move(synth), stemGains, error,
                                            [&](const ResultWriters &measured) {
                                                stemGains = loudnessGains(*job.stemLoudness, measured.stemLoudness());
                                            });
            outcome != Outcome::Saved)
            return outcome;
        // Again from a fresh synthesiser, so that every pass renders the same sound.
        if (!nextSynth())
            return Outcome::NoSynthesizer;
    }
    // One gain for the mix and every stem, so that the stems still add up to
    // the mix: measured in a pass, as the result will be written but kept
    // nowhere, and limited by the loudest of them all, so that no stem clips
    // either.
    float gain = 1.0f;
    if (job.normalization.kind != Normalization::Kind::None) {
        if (const Outcome outcome =
                measure(passes, std::move(synth), stemGains, error,
                        [&](const ResultWriters &measured) { gain = normalizedGain(job, measured.levels(), report); });
            outcome != Outcome::Saved)
            return outcome;
        if (!nextSynth())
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
    BlockSource source(sequence, std::move(synth), std::move(layout), engineBlockFrames, noteMover(variation));
    NoteTracker notes;
    if (job.notes)
        source.followNotes(notes);
    source.setStemGains(stemGains);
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
    if ((error = labelResult(job, *sequence, notes, writers, report)))
        return Outcome::NotWritten;
    if (job.memory)
        writers.keep(source.programs(), report.record.stems);
    else if ((error = writers.putInPlace(*stale, source.programs(), report.record.stems)))
        return Outcome::NotWritten;
    for (std::size_t k = 0; k < stemGains.size(); ++k)
        report.record.stems[k].loudnessGainDb = toDbfs(stemGains[k]);
    report.record.measures =
        FileMeasures{writers.mix().writtenFrames(), writers.mix().peakDbfs(), writers.mix().clippedSamples()};
    return Outcome::Saved;
}

std::error_code ResultRenderer::labelResult(const Job &job, const MidiSequence &sequence, NoteTracker &notes,
                                            ResultWriters &writers, Report &report)
{
    const int rate = job.format.sampleRate;
    const std::int64_t frames = writers.mix().writtenFrames();
    Labels &labels = report.labels;
    // A result kept in memory may have no name, and then nor have its labels.
    const bool named = !job.result.isEmpty();
    if (job.notes) {
        notes.finish(sequence.lengthFrames);
        labels.notes = notesAtRate(notes.take(), rate, frames);
        labels.presets = notes.presets();
        if (named)
            report.record.notesFile = notesPath(job.result);
    }
    if (job.beats) {
        labels.beats = beatGrid(sequence.tempoMap, sequence.timeSignatures, rate, frames);
        if (named)
            report.record.beatsFile = beatsPath(job.result);
    }
    // In memory, the labels go with the samples, in the report alone.
    if (job.memory)
        return {};
    return writers.writeLabels(labels, job.notes, job.beats);
}

ResultRenderer::Outcome ResultRenderer::measure(const Passes &passes, std::shared_ptr<Synthesizer> synth,
                                                const std::vector<float> &stemGains, std::error_code &error,
                                                const std::function<void(const ResultWriters &)> &take)
{
    ResultWriters measuring(passes.job.format, passes.stemCount);
    BlockSource source(passes.sequence, std::move(synth), passes.layout, engineBlockFrames,
                       noteMover(passes.variation));
    source.setStemGains(stemGains);
    if (const Outcome outcome = renderPass(passes.job, source, measuring, false, passes.overTime, error);
        outcome != Outcome::Saved)
        return outcome;
    if (!measuring.finish()) {
        error = std::make_error_code(std::errc::io_error);
        return Outcome::NotWritten;
    }
    take(measuring);
    return Outcome::Saved;
}

std::vector<float> ResultRenderer::loudnessGains(double target, const std::vector<std::optional<double>> &loudness)
{
    // A stem too quiet or too short to measure keeps its sound: silence
    // stays silence.
    std::vector<float> gains;
    for (const std::optional<double> &measured : loudness)
        gains.push_back(measured ? float(std::pow(10.0, (target - *measured) / 20)) : 1.0f);
    return gains;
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
