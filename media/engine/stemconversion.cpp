#include "media/engine/audioengine.h"
#include "media/engine/resultrecording.h"
#include "media/engine/resultrenderer.h"
#include "media/files/filename.h"
#include "media/files/resultfiles.h"
#include "media/synth/stemplayer.h"
#include "media/synth/synthfactory.h"
#include "media/wav/levelmeter.h"
#include "media/wav/outputfile.h"
#include "media/wav/resultwriter.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <unistd.h>

namespace media {

namespace {

// The stems' writers and the mix's. Until put in place, they leave no file.
struct StemWriters {
    std::unique_ptr<ResultWriter> mix;
    std::vector<std::unique_ptr<ResultWriter>> stems;

    ResultWriter *failed() const
    {
        if (mix->failed())
            return mix.get();
        for (const auto &stem : stems)
            if (stem->failed())
                return stem.get();
        return nullptr;
    }

    // Every writer alike: the mix's, then the stems'.
    template<typename Action>
    bool all(Action action) const
    {
        bool ok = action(*mix);
        for (std::size_t k = 0; ok && k < stems.size(); ++k)
            ok = action(*stems[k]);
        return ok;
    }
};

// Writers that measure what the stems and their mix would be, before
// quantising, at the result's rate and channels, and keep it nowhere.
struct StemMeters {
    StemMeters(const WavFormat &target, std::size_t stemCount)
    {
        const WavFormat measured = measuringFormat(target);
        for (std::size_t k = 0; k <= stemCount; ++k) {
            meters.push_back(std::make_unique<LevelMeter>(measured.channels, measured.sampleRate));
            auto writer = std::make_unique<ResultWriter>(nowhere, measured, AudioEngine::sampleRate);
            writer->setMeter(meters.back().get());
            (k == 0 ? writers.mix : writers.stems.emplace_back()) = std::move(writer);
        }
    }

    // The mix's loudness; the loudest sample and true peak of the mix and of
    // every stem.
    Levels levels() const
    {
        Levels levels{0, 0, meters.front()->loudness()};
        for (const auto &meter : meters) {
            levels.peak = std::max(levels.peak, meter->peak());
            levels.truePeak = std::max(levels.truePeak, meter->truePeak());
        }
        return levels;
    }

    DiscardedFile nowhere;
    std::vector<std::unique_ptr<LevelMeter>> meters; // the mix's first
    StemWriters writers;
};

} // namespace

// convert() with one file per stem beside the mix, from one synthesiser pass.
// Every file is written into its temporary file as the blocks come; they are
// put in place only once all are complete, the stems first and the mix last,
// so that the mix present, as its sidecar, tells that its stems are. A stem
// silent once quantised, or whose channels strike no note, is not written, and
// a file of its name from an earlier run is removed, as are the stems of the
// result replaced that this one does not have.
ResultRenderer::Outcome ResultRenderer::convertStems(const Job &job, MidiSequence sequence, Report &report)
{
    std::error_code &error = report.error;
    std::optional<StemLayout> layout = StemLayout::of(sequence, job.stems);
    if (!layout)
        return Outcome::TooManyStems;
    std::shared_ptr<Synthesizer> synth = m_factory.make(layout->groups());
    if (!synth)
        return Outcome::NoSynthesizer;
    // Given back to the factory's thread, as MidiPlayer gives its own back,
    // once the player has let it go.
    struct Disposer {
        SynthFactory &factory;
        std::shared_ptr<Synthesizer> &synth;
        ~Disposer() { factory.dispose(std::move(synth)); }
    } disposer{m_factory, synth};

    // Read before anything is written: what the result now in place leaves.
    const StaleCompanions stale(job.result);
    const std::vector<StemLayout::Stem> stems = layout->stems();
    const auto played = std::make_shared<const MidiSequence>(std::move(sequence));

    const std::function<bool()> overTime = timeLimit();

    // Plays the file from its first frame into the mix's writer and the
    // stems'; Saved when every frame went in. `counted`: the frames count as
    // rendered.
    const auto renderPass = [&](StemPlayer &player, StemWriters &writers, bool counted) {
        ResultLength length(job.tail);
        for (std::int64_t rendered = 0; !length.complete() && rendered < job.frames;) {
            if (m_cancel.load(std::memory_order_relaxed))
                return Outcome::Cancelled;
            if (overTime())
                return Outcome::TimedOut;
            bool rendering = true;
            const int end = player.render(AudioEngine::blockFrames, rendering);
            if (!rendering) {
                error = std::make_error_code(std::errc::io_error);
                return Outcome::NotWritten;
            }
            const int frames = int(std::min<std::int64_t>(length.take(AudioEngine::blockFrames, end, player.mix()),
                                                          job.frames - rendered));
            bool appended = writers.mix->appendStereo(player.mix(), std::size_t(frames));
            for (std::size_t k = 0; appended && k < writers.stems.size(); ++k)
                appended = writers.stems[k]->appendStereo(player.stem(k), std::size_t(frames));
            if (!appended) {
                error = writers.failed()->error();
                return Outcome::NotWritten;
            }
            rendered += frames;
            if (counted)
                m_rendered.fetch_add(frames, std::memory_order_relaxed);
        }
        return Outcome::Saved;
    };

    // One gain for the mix and every stem, so that the stems still add up to
    // the mix: measured in a first pass on a synthesiser of its own, and
    // limited by the loudest of them all, so that no stem clips either.
    float gain = 1.0f;
    if (job.normalization.kind != Normalization::Kind::None) {
        std::shared_ptr<Synthesizer> measuringSynth = m_factory.make(layout->groups());
        if (!measuringSynth)
            return Outcome::NoSynthesizer;
        const Disposer measuringDisposer{m_factory, measuringSynth};
        StemMeters meters(job.format, stems.size());
        StemPlayer measuring(played, *layout, measuringSynth, AudioEngine::blockFrames);
        if (const Outcome outcome = renderPass(measuring, meters.writers, false); outcome != Outcome::Saved)
            return outcome;
        if (!meters.writers.all([](ResultWriter &writer) { return writer.finish(); })) {
            error = std::make_error_code(std::errc::io_error);
            return Outcome::NotWritten;
        }
        gain = normalizedGain(job, meters.levels(), report);
    }

    StemPlayer player(played, std::move(*layout), synth, AudioEngine::blockFrames);
    StemWriters writers;
    writers.mix = std::make_unique<ResultWriter>(job.result, job.format, AudioEngine::sampleRate);
    for (const StemLayout::Stem &stem : stems)
        writers.stems.push_back(
            std::make_unique<ResultWriter>(stemPath(job.result, stem.label), job.format, AudioEngine::sampleRate));
    if (const ResultWriter *failed = writers.failed()) {
        error = failed->error();
        return Outcome::NotWritten;
    }
    writers.all([gain](ResultWriter &writer) {
        writer.setGain(gain);
        return true;
    });
    if (const Outcome outcome = renderPass(player, writers, true); outcome != Outcome::Saved)
        return outcome;
    if (m_cancel.load())
        return Outcome::Cancelled;
    if (overTime())
        return Outcome::TimedOut;

    bool completed = writers.mix->complete();
    for (std::size_t k = 0; completed && k < writers.stems.size(); ++k)
        completed = writers.stems[k]->complete();
    if (!completed) {
        error = writers.failed()->error();
        return Outcome::NotWritten;
    }
    // Nothing stops the files being put in place now: a signal meanwhile is
    // heeded once they are. The old sidecar goes first: it must never
    // describe new stems. A file that cannot be put in place (a name too
    // long, the disk failing) takes away the stems already there: never
    // stems without their mix.
    if ((error = stale.removeSidecar()))
        return Outcome::NotWritten;
    std::vector<QString> placed;
    const auto undo = [&placed] {
        for (const QString &stem : placed)
            ::unlink(pathBytes(stem).constData());
    };
    for (std::size_t k = 0; k < stems.size(); ++k) {
        ResultWriter &writer = *writers.stems[k];
        StemRecord result;
        result.result = stemPath(job.result, stems[k].label);
        result.label = stems[k].label;
        result.channel = stems[k].channel;
        result.track = stems[k].track;
        result.trackName = stems[k].trackName;
        result.midiChannels = stems[k].midiChannels;
        result.programs = player.programs()[k];
        result.frames = writer.writtenFrames();
        result.peakDbfs = writer.peakDbfs();
        result.written = !result.programs.empty() && result.peakDbfs > -std::numeric_limits<double>::infinity();
        if (result.written && !writer.commit()) {
            error = writer.error();
            undo();
            return Outcome::NotWritten;
        }
        if (result.written)
            placed.push_back(result.result);
        if (!result.written && ::unlink(pathBytes(result.result).constData()) != 0 && errno != ENOENT
            && errno != ENAMETOOLONG) {
            error = std::error_code(errno, std::generic_category());
            undo();
            return Outcome::NotWritten;
        }
        report.record.stems.push_back(std::move(result));
    }
    if (!writers.mix->commit()) {
        error = writers.mix->error();
        undo();
        return Outcome::NotWritten;
    }
    // The old set's stems that this one did not write again: they would not
    // add up to the new mix.
    stale.removeStems(placed);
    report.record.measures =
        FileMeasures{writers.mix->writtenFrames(), writers.mix->peakDbfs(), writers.mix->clippedSamples()};
    return Outcome::Saved;
}

} // namespace media
