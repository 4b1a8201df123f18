#pragma once

#include "media/devices/clock.h"
#include "media/engine/cardrecording.h"
#include "media/synth/enginerate.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

class CardRecording;
class MidiPlayer;
class OutputGains;
class SoundInput;
class SoundOutput;
class SynthFactory;
class Synthesizer;
class WavSource;
class WavSpool;
struct MidiSequence;

enum class DeviceId { Sequencer = 0, Recorder = 1 };

// How the engine keeps time. In real time it renders in step with the clock. A
// free-running engine renders as fast as it can while it records a playback of
// the synthesiser, and in real time otherwise, so that listening and the monitor
// keep their pace; its own time is then what it has rendered (renderedTime()).
enum class Pacing { RealTime, FreeRunning };
enum class EngineEvent { Tick, Finished };

// Told of what happens on the engine thread. Both calls are made on the engine
// thread and must return at once (the program posts them to the user-interface
// thread through Qt's event loop).
class EngineListener {
public:
    virtual ~EngineListener() = default;
    // A device's tick, or the end of its playback, tagged with the generation
    // number that came with the request, so that the device can tell stale news.
    virtual void engineEvent(DeviceId device, EngineEvent event, std::uint32_t generation) = 0;
    // Something the engine let go of (a recording, a played file), to be
    // destroyed elsewhere: their destructors may wait on files and threads.
    virtual void release(std::shared_ptr<void> object) = 0;
};

// The real-time audio engine. Its thread renders the synthesiser block by block,
// exactly up to the clock's present time (a block is due once the clock has
// passed its last frame), records the mix or the sound card's input, plays the
// recorder's file and sends it and the mix to the sound output at their volumes.
//
// Threads: the methods are called from the user-interface thread. Each request
// is queued and carried out on the engine thread between two blocks, so it takes
// effect on a block boundary, in the order sent. The engine shares nothing else
// with the user-interface thread but atomics.
class AudioEngine {
public:
    static constexpr int sampleRate = engineSampleRate;
    static constexpr int blockFrames = engineBlockFrames;

    AudioEngine(const Clock &clock, const OutputGains &gains, SynthFactory &factory, EngineListener &listener,
                std::unique_ptr<SoundOutput> output, Pacing pacing = Pacing::RealTime);
    ~AudioEngine();

    AudioEngine(const AudioEngine &) = delete;
    AudioEngine &operator=(const AudioEngine &) = delete;

    // Ends the engine thread at once, even mid-playback; later requests are dropped.
    void stop();

    // Returns once every request sent before has been carried out and every block
    // due at the clock's present time has been rendered. With a hand-driven clock
    // this is how tests and benchmarks let the engine catch up deterministically:
    // advance the clock, then sync. Returns at once after stop().
    void syncToClock();
    // The same, rendering ahead of the clock the block that holds its present
    // time, so that everything up to that very frame is rendered.
    void renderUpToClock();
    // Frames rendered since the engine started (any thread).
    std::int64_t renderedFrames() const { return m_rendered.load(); }
    // The time of the frames rendered so far, on the engine clock's scale: the
    // clock of whatever must keep pace with a free-running engine.
    const Clock &renderedTime() const { return m_renderedTime; }

    // Sequencer.
    void openMidi(std::shared_ptr<const MidiSequence> sequence, std::shared_ptr<Synthesizer> synth);
    void closeMidi();
    void playMidi(std::uint32_t generation);
    void stopMidi();

    // Recorder. Recording takes the input from the next block on until
    // stopRecording(); the spool is shared with the recorder, which saves it.
    // The input is the synthesiser's mix, or what `cardInput` captures when given,
    // cut as a result of the synthesiser is (see CardRecording).
    void startRecording(std::shared_ptr<WavSpool> spool, std::shared_ptr<SoundInput> cardInput = nullptr);
    void stopRecording();
    // The sound-card recording's state (any thread).
    const CardStatus &cardStatus() const { return m_cardStatus; }
    const Clock &clock() const { return m_clock; }
    // Plays the source to the sound output until its end or stopWav().
    void playWav(std::shared_ptr<WavSource> source, std::uint32_t generation);
    void stopWav();

    // A tick every `intervalFrames` frames from now on; 0 stops them.
    void setTicks(DeviceId device, std::int64_t intervalFrames, std::uint32_t generation);

private:
    class RenderedTime final : public Clock {
    public:
        explicit RenderedTime(const AudioEngine &engine)
            : m_engine(engine)
        {
        }
        std::chrono::nanoseconds now() const override;

    private:
        const AudioEngine &m_engine;
    };

    struct Ticks {
        std::int64_t interval = 0;
        std::int64_t next = 0;
        std::uint32_t generation = 0;
    };

    void post(std::function<void()> request);
    void syncTo(std::int64_t target);
    void run();
    std::int64_t clockFrames() const;
    std::int64_t framesDue() const;
    void updatePacing();
    void renderBlock();
    void releaseRecording();
    void emitTicks(std::int64_t position);

    const Clock &m_clock;
    const OutputGains &m_gains;
    SynthFactory &m_factory;
    EngineListener &m_listener;
    const std::int64_t m_startNs;
    const Pacing m_pacing;
    const RenderedTime m_renderedTime{*this};

    // Shared with the user-interface thread.
    std::mutex m_mutex;
    std::condition_variable m_wake; // requests, syncs and stop for the engine thread
    std::condition_variable m_progress; // blocks rendered and requests done, for syncToClock()
    std::deque<std::function<void()>> m_requests;
    std::uint64_t m_requestsSent = 0;
    std::uint64_t m_requestsDone = 0;
    std::int64_t m_syncTarget = -1; // frames a syncToClock() waits for; -1 when none waits
    bool m_quit = false;
    std::atomic<std::int64_t> m_rendered{0};
    std::atomic<bool> m_freeRunning{false};
    // How far the engine's time runs ahead of the clock, from the renderings
    // done faster than the clock.
    std::atomic<std::int64_t> m_aheadFrames{0};
    CardStatus m_cardStatus;

    // Engine thread only.
    std::unique_ptr<SoundOutput> m_output;
    std::unique_ptr<MidiPlayer> m_midi;
    std::uint32_t m_midiGeneration = 0;
    std::shared_ptr<WavSpool> m_spool;
    std::shared_ptr<SoundInput> m_cardInput; // null when recording the mix
    std::unique_ptr<CardRecording> m_card; // with m_cardInput
    bool m_resultStarted = false; // the recorded mix holds a playback from its start
    std::shared_ptr<WavSource> m_wav;
    std::uint32_t m_wavGeneration = 0;
    std::array<Ticks, 2> m_ticks;
    std::vector<float> m_mix; // the synthesiser's block: the monitor and the recording input
    std::vector<float> m_wavBlock;
    std::vector<float> m_out;

    std::thread m_thread;
};

} // namespace media
