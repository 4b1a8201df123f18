#pragma once

#include "media/devices/clock.h"
#include "media/engine/resultrecording.h"
#include "media/synth/stemlayout.h"
#include "media/wav/levelmeter.h"
#include "media/wav/wavformat.h"

#include <QString>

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

class MidiPlayer;
struct MidiSequence;
class ResultWriter;
class StaleCompanions;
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
// Threads: made, asked and destroyed on one thread; the workers share with it a
// queue of reports under a mutex and atomics.
class ResultRenderer {
public:
    struct Job {
        QString source;
        QString result;
        WavFormat format;
        // The result's length at the engine rate, as accepted when the file was
        // read: never more is rendered, whatever the file holds by now.
        std::int64_t frames = 0;
        // Stems beside the result, from the same synthesiser pass.
        StemMode stems = StemMode::None;
        // How the result ends after the file's end; `frames` must cover it.
        Tail tail = {};
        // With a level to reach, the file is rendered twice: once to measure
        // the mix at the result's rate and channels, writing nowhere, then
        // with the one gain that reaches the level.
        Normalization normalization = {};
    };
    enum class Outcome {
        Saved,
        Unreadable, // the MIDI file could not be read again
        NoSynthesizer, // the SoundFont gave no more synthesisers
        NotWritten, // the result could not be written (rendering stops at the first failed write); an older one is
                    // intact
        Cancelled, // nothing written
        TimedOut, // stopped after the time limit; nothing written, an older result intact
        TooManyStems, // by track, the file needs more channels than a synthesiser has; nothing written
    };
    using TimeLimit = RenderTimeLimit;
    struct Report {
        std::size_t job = 0; // index in the jobs given
        Outcome outcome = Outcome::Cancelled;
        // With NotWritten: why, as errno told it. The result's folder is where
        // it failed: nothing is written anywhere else.
        std::error_code error;
        // Wall and CPU time of the worker on this job.
        double wallSeconds = 0;
        double cpuSeconds = 0;
        // With Saved: the result's frames at its own rate, its peak (see
        // ResultWriter::peakDbfs), and whether the file strikes a note within it.
        std::int64_t frames = 0;
        double peakDbfs = 0;
        bool playsNotes = false;
        // Samples beyond full scale, clipped as they were quantised.
        std::int64_t clippedSamples = 0;
        // With a normalisation: the gain applied, and the integrated loudness
        // measured before it (none for silence or too short a sound).
        Gain gain;
        std::optional<double> loudness;
        // The SHA-256 in hexadecimal of the MIDI file's bytes as rendered;
        // empty when they could not be read.
        QByteArray sourceSha256;
        // With stems, Saved: every stem, written or left out as silent.
        std::vector<StemResult> stems;
    };

    // Starts at once on min(threads, jobs) threads.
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

private:
    void work();
    Outcome convert(const Job &job, MidiPlayer &player, Report &report);
    // convert() with stems (stemconversion.cpp).
    Outcome convertStems(const Job &job, MidiSequence sequence, Report &report);
    // Renders the job's file from its first frame on `synth`, which has never
    // rendered, into `writer`; Saved when every frame went in. `counted`: the
    // frames count as rendered.
    Outcome renderInto(const Job &job, MidiPlayer &player, std::shared_ptr<const MidiSequence> sequence,
                       std::shared_ptr<Synthesizer> synth, ResultWriter &writer, bool counted,
                       const std::function<bool()> &overTime);
    // Puts the complete result in place of the one before, which takes its
    // stale companions with it (media/files/resultfiles.h); false, with the
    // error, when it cannot be.
    static bool putInPlace(ResultWriter &writer, const StaleCompanions &stale, std::error_code &error);
    // Whether the job's time limit has passed, counted from this call: once
    // its first synthesiser is ready, whatever the SoundFont costs.
    std::function<bool()> timeLimit() const;
    // The one gain for the job's result from the level its measuring pass
    // found, told in the report.
    static float normalizedGain(const Job &job, const Levels &levels, Report &report);

    SynthFactory &m_factory;
    const std::vector<Job> m_jobs;
    const TimeLimit m_limit;
    const SteadyClock m_steadyClock;
    std::atomic<std::size_t> m_nextJob{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<std::int64_t> m_rendered{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_news;
    std::vector<Report> m_reports;
    std::size_t m_reported = 0;

    std::vector<std::thread> m_threads;
};

} // namespace media
