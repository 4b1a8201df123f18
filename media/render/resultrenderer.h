#pragma once

#include "media/devices/clock.h"
#include "media/files/wholefile.h"
#include "media/render/labels.h"
#include "media/render/resultrecord.h"
#include "media/render/resulttail.h"
#include "media/render/variation.h"
#include "media/synth/stemlayout.h"
#include "media/wav/levelmeter.h"
#include "media/wav/wavformat.h"

#include <QString>

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace media {

class BlockSource;
struct MidiSequence;
class NoteTracker;
class ResultWriters;
struct RenderedAudio;
class SynthesizerSupply;
class SynthFactory;
class Synthesizer;

// How long one job of a ResultRenderer may take on the wall clock, from the
// moment its synthesiser is ready to its save.
struct RenderTimeLimit {
    std::chrono::nanoseconds perJob{0}; // zero: no limit
    const Clock *clock = nullptr; // the steady clock when null
};

// Converts MIDI files into results without a clock, on threads of its own, as
// fast as the synthesisers render. Each result holds the same frames as the
// engine's recording of that file in the synthesiser mode, so it has the same
// bytes. The SoundFont is the factory's, loaded once; each file gets a fresh
// synthesiser from it, made by the worker that renders the file, so that the
// workers do not queue for the factory's one thread. A result replaced takes
// its old sidecar and stems with it, once the new files are complete.
//
// Each source is read once, by the worker that renders it: its length, its
// hash and the sound all come from those bytes, whatever becomes of the file
// meanwhile. The caller's screen judges a source once read (its length, a
// result already up to date) before anything is written.
//
// Threads: made, asked and destroyed on one thread; the workers share with it a
// queue of reports under a mutex and atomics. The jobs are asked for, and the
// screen called, on the workers.
class ResultRenderer {
public:
    // What each worker thread is called, as /proc/PID/task/TID/comm shows it.
    static constexpr const char *workerThreadName = "midiwav-render";
    struct Job {
        QString source;
        QString result;
        WavFormat format;
        // The result's length at the engine rate: the source's length and the
        // longest its tail may be, set by the worker from the bytes it read.
        std::int64_t frames = 0;
        // Stems beside the result, from the same synthesiser pass.
        StemMode stems = StemMode::None;
        // How the result ends after the file's end.
        Tail tail = {};
        // With a level to reach, the file is rendered twice: once to measure
        // the mix at the result's rate and channels, writing nowhere, then
        // with the one gain that reaches the level.
        Normalization normalization = {};
        // Labels files beside the result, from the same pass: its notes as
        // the synthesiser played them, the beats of the file's tempo map.
        bool notes = false;
        bool beats = false;
        // What the rendering changes of the file, and what is drawn for it
        // from its bytes' hash, once read, over that.
        Variation variation = {};
        std::optional<VariationDraw> draw = {};
        // With stems: each brought to this integrated loudness, in LUFS,
        // measured in a pass of its own; the mix is the sum of the stems so
        // brought.
        std::optional<double> stemLoudness = {};
        // The caller's verdict on this job, when it has one before any reading:
        // the job ends with it (Outcome::Screened), nothing read.
        std::any verdict = {};
        // The source's bytes when the caller holds them: then they are
        // rendered, and `source` only names them.
        std::shared_ptr<const std::vector<std::uint8_t>> bytes = {};
        // Kept here instead of written: `result` only names it and its stems
        // (it may be empty), and the format's bits are those the measures
        // are taken at.
        std::shared_ptr<RenderedAudio> memory = {};
    };
    enum class Outcome {
        Saved,
        Screened, // ended by the caller's verdict, in Report::verdict; nothing written
        Unreadable, // the source could not be read (Report::read says why) or is not a MIDI file
        NoSynthesizer, // the SoundFont gave no more synthesisers
        NotWritten, // the result could not be written (rendering stops at the first failed write); an older one is
                    // intact
        Cancelled, // stopped under way; nothing written
        NotStarted, // cancelled before its source was read
        TimedOut, // stopped after the time limit; nothing written, an older result intact
        TooManyStems, // by track, the file needs more channels than a synthesiser has; nothing written
    };
    using TimeLimit = RenderTimeLimit;
    // A source as its one reading found it, for the screen.
    struct SourceRead {
        WholeFile::Failure failure = WholeFile::Failure::None;
        int error = 0; // errno, with WholeFile::Failure::System
        std::size_t size = 0; // bytes read
        QByteArray sha256; // hexadecimal, of the bytes read; empty when none could be
        const MidiSequence *sequence = nullptr; // null when the bytes are not a MIDI file
        // What the file is played with, its drawn values included.
        const Variation *variation = nullptr;
    };
    // What the caller makes of a source once read: an empty value renders it
    // (when it is a MIDI file), anything else ends the job with that verdict.
    using Screen = std::function<std::any(std::size_t position, const Job &job, const SourceRead &read)>;
    // The job at a position, from 0; asked once per job, on any worker.
    using JobAt = std::function<Job(std::size_t position)>;
    struct Report {
        std::size_t job = 0; // index in the jobs given
        Outcome outcome = Outcome::Cancelled;
        // With Screened: the verdict of the job or of the screen.
        std::any verdict;
        // With Unreadable: why the bytes could not be read; none when they
        // were read and are not a MIDI file.
        WholeFile::Failure readFailure = WholeFile::Failure::None;
        // With NotWritten: why, as errno told it (the result's folder is where
        // it failed: nothing is written anywhere else); with Unreadable and a
        // system failure, why the source could not be read.
        std::error_code error;
        // Wall and CPU time of the worker on this job.
        double wallSeconds = 0;
        double cpuSeconds = 0;
        // The job's source and result, the SHA-256 of the bytes read and
        // rendered and, with Saved, what the result and its stems measure.
        ResultRecord record;
        // With Saved, the labels the job asked for, at the result's rate.
        Labels labels;
    };

    // Starts at once on min(threads, count) threads. `screen` may be empty:
    // every MIDI file is rendered. `soundFonts`: the factories of the
    // SoundFonts one of which a job's variation may play alone, each loading
    // its own once; a job that chooses none plays `factory`'s.
    ResultRenderer(SynthFactory &factory, std::size_t count, JobAt jobAt, int threads, TimeLimit limit = {},
                   Screen screen = {}, std::vector<SynthFactory *> soundFonts = {});
    // The jobs of a list, every MIDI file rendered.
    ResultRenderer(SynthFactory &factory, std::vector<Job> jobs, int threads, TimeLimit limit = {});
    // Cancels what is left and waits for the threads.
    ~ResultRenderer();

    ResultRenderer(const ResultRenderer &) = delete;
    ResultRenderer &operator=(const ResultRenderer &) = delete;

    // Waits up to `timeout` for news; returns the reports that came since the
    // last call, in the order the jobs ended.
    std::vector<Report> waitForReports(std::chrono::milliseconds timeout);
    // Every job has been reported.
    bool finished() const;
    // The jobs under way stop within a block or a save step, leaving no file;
    // the ones not started are reported Cancelled.
    void cancel();

    // Frames at the engine rate rendered so far, all jobs together.
    std::int64_t renderedFrames() const { return m_rendered.load(std::memory_order_relaxed); }
    // Jobs whose source has been read, or that ended without reading it.
    std::size_t sourcesRead() const { return m_sourcesRead.load(std::memory_order_relaxed); }
    // Frames at the engine rate of the jobs read and taken to be rendered,
    // all together.
    std::int64_t framesToRender() const { return m_toRender.load(std::memory_order_relaxed); }

private:
    ResultRenderer(SynthFactory &factory, std::shared_ptr<const std::vector<Job>> jobs, int threads, TimeLimit limit);
    void work();
    // Reads the job's source once, screens it and renders those bytes.
    // The supplies of a worker: the factory's first, then one per SoundFont
    // a variation may choose, made when first asked for.
    class Supplies;
    Outcome readAndConvert(Job &job, Supplies &supplies, Report &report);
    Outcome convert(const Job &job, MidiSequence sequence, SynthesizerSupply &supply, Report &report);
    // Plays the job's file from its first frame into `writers`, up to its
    // tail's end and never past the job's length; Saved when every frame went
    // in, otherwise why not, with the error of a write. `counted`: the frames
    // count as rendered.
    Outcome renderPass(const Job &job, BlockSource &source, ResultWriters &writers, bool counted,
                       const std::function<bool()> &overTime, std::error_code &error);
    // Once the result is complete: its labels, as the job asks, kept in the
    // report and, unless the job is kept in memory, written beside it.
    static std::error_code labelResult(const Job &job, const MidiSequence &sequence, NoteTracker &notes,
                                       ResultWriters &writers, Report &report);
    // What every pass of one job renders.
    struct Passes {
        const Job &job;
        const Variation &variation; // as drawn for the file
        const std::shared_ptr<const MidiSequence> &sequence;
        const std::optional<StemLayout> &layout;
        std::size_t stemCount;
        const std::function<bool()> &overTime;
    };
    // Renders the job from `synth`'s first frame into writers that measure
    // and keep nothing, the stems at their gains, and gives them to `take`.
    Outcome measure(const Passes &passes, std::shared_ptr<Synthesizer> synth, const std::vector<float> &stemGains,
                    std::error_code &error, const std::function<void(const ResultWriters &)> &take);
    // The gain that brings each stem of that loudness to `target` LUFS.
    static std::vector<float> loudnessGains(double target, const std::vector<std::optional<double>> &loudness);
    // Whether the job's time limit has passed, counted from this call: once
    // its first synthesiser is ready, whatever the SoundFont costs.
    std::function<bool()> timeLimit() const;
    // The one gain for the job's result from the level its measuring pass
    // found, told in the report.
    static float normalizedGain(const Job &job, const Levels &levels, Report &report);

    SynthFactory &m_factory;
    const std::size_t m_count;
    const JobAt m_jobAt;
    const TimeLimit m_limit;
    const Screen m_screen;
    const std::vector<SynthFactory *> m_soundFonts;
    const SteadyClock m_steadyClock;
    std::atomic<std::size_t> m_nextJob{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<std::int64_t> m_rendered{0};
    std::atomic<std::size_t> m_sourcesRead{0};
    std::atomic<std::int64_t> m_toRender{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_news;
    std::vector<Report> m_reports;
    std::size_t m_reported = 0;

    std::vector<std::thread> m_threads;
};

} // namespace media
