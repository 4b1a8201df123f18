/*
 * Turns clock time into blocks of sound on a thread of its own. The device calls queue closures
 * through post(); run() empties the queue, lets updatePacing() choose between real time and free
 * running, and renders a block when framesDue() or a waiting sync asks for one. In renderBlock()
 * the synthesiser's sound goes to the recording, then joins the played file on its way to the
 * output, and ticks and end events follow. m_mutex guards the queue, its counters, the sync target
 * and the quit flag, and is released while requests and blocks run.
 */
#include "media/engine/audioengine.h"

#include "media/devices/clock.h"
#include "media/engine/mixrecording.h"
#include "media/engine/outputgains.h"
#include "media/engine/soundinput.h"
#include "media/engine/soundoutput.h"
#include "media/synth/midiplayer.h"
#include "media/synth/midisequence.h"
#include "media/synth/synthesizer.h"
#include "media/wav/wavsource.h"
#include "media/wav/wavspool.h"

#include <algorithm>
#include <chrono>

namespace media {

namespace {

using Wide = __int128;

// Rounds up, to match the rounding down in clockFrames(): at the time given here the clock has
// just reached the frame. At a rate of 48000, frame 1 gives 20834 ns, which counts as 1 frame,
// while 20833 ns still counts as 0. The product is taken in 128 bits because it can outgrow 64.
std::int64_t nanosecondsOfFrame(std::int64_t frame)
{
    return static_cast<std::int64_t>((Wide(frame) * 1000000000 + AudioEngine::sampleRate - 1)
                                     / AudioEngine::sampleRate);
}

} // namespace

AudioEngine::AudioEngine(const Clock &clock, const OutputGains &gains, SynthFactory &factory, EngineListener &listener,
                         std::unique_ptr<SoundOutput> output, Pacing pacing)
    : m_clock(clock)
    , m_gains(gains)
    , m_factory(factory)
    , m_listener(listener)
    , m_startNs(clock.now().count())
    , m_pacing(pacing)
    , m_output(std::move(output))
    , m_midi(std::make_unique<MidiPlayer>(factory))
    , m_mix(2 * blockFrames)
    , m_wavBlock(2 * blockFrames)
    , m_out(2 * blockFrames)
{
    // Started last, once the buffers and the player that run() uses exist.
    m_thread = std::thread([this] { run(); });
}

AudioEngine::~AudioEngine()
{
    stop();
}

// Can be called again, as the destructor does: the thread is joined only once. Requests still
// queued are destroyed without being run, on the caller's thread and outside the lock.
void AudioEngine::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_progress.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_requests);
    }
}

void AudioEngine::post(std::function<void()> request)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return;
        // Queued and counted under one lock, so the count syncTo() reads covers exactly the
        // requests queued so far.
        m_requests.push_back(std::move(request));
        ++m_requestsSent;
    }
    m_wake.notify_all();
}

std::chrono::nanoseconds AudioEngine::RenderedTime::now() const
{
    return std::chrono::nanoseconds(m_engine.m_startNs + nanosecondsOfFrame(m_engine.m_rendered.load()));
}

std::int64_t AudioEngine::clockFrames() const
{
    // A clock reading before the start counts as 0 frames. The lead won by free running is added
    // after that, so the result is on the engine's own scale.
    const std::int64_t elapsed = m_clock.now().count() - m_startNs;
    const std::int64_t frames = elapsed <= 0 ? 0 : static_cast<std::int64_t>(Wide(elapsed) * sampleRate / 1000000000);
    return frames + m_aheadFrames.load();
}

std::int64_t AudioEngine::framesDue() const
{
    // Free-running: the next block is always due.
    if (m_freeRunning.load())
        return m_rendered.load() + blockFrames;
    return clockFrames();
}

// Free-running while recording a playback of the synthesiser from its start;
// back in real time, the clock is taken on from where the engine got to.
void AudioEngine::updatePacing()
{
    const bool free = m_pacing == Pacing::FreeRunning && m_spool && !m_cardInput && m_resultStarted;
    if (free == m_freeRunning.load())
        return;
    if (!free) {
        // The bracket is the clock's bare frame count. With 10000 frames rendered and the clock at
        // 4000, the lead becomes 6000 and clockFrames() carries on from 10000. Taking the larger
        // value keeps the engine's time from going back.
        const std::int64_t ahead = m_rendered.load() - (clockFrames() - m_aheadFrames.load());
        m_aheadFrames.store(std::max(m_aheadFrames.load(), ahead));
    }
    // Stored after the lead: a syncing thread that sees real time again also sees the new lead.
    m_freeRunning.store(free);
}

void AudioEngine::syncToClock()
{
    const std::int64_t due = framesDue();
    // Only whole blocks are waited for: with blocks of 256 and 1000 frames due, the target is 768,
    // and renderUpToClock() would make it 1024. Free running has no fixed amount due, so a target
    // of 0 waits for the requests alone.
    syncTo(m_freeRunning.load() ? 0 : due / blockFrames * blockFrames);
}

void AudioEngine::renderUpToClock()
{
    const std::int64_t due = framesDue();
    syncTo(m_freeRunning.load() ? 0 : (due + blockFrames - 1) / blockFrames * blockFrames);
}

void AudioEngine::syncTo(std::int64_t target)
{
    std::unique_lock lock(m_mutex);
    if (m_quit)
        return;
    // Requests sent after this point are not waited for. There is one m_syncTarget, so only one
    // sync may wait at a time.
    const std::uint64_t sent = m_requestsSent;
    m_syncTarget = target;
    m_wake.notify_all();
    m_progress.wait(lock, [&] { return m_quit || (m_requestsDone >= sent && m_rendered.load() >= target); });
    m_syncTarget = -1;
}

void AudioEngine::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_requests.empty()) {
            std::deque<std::function<void()>> requests;
            // The whole batch is taken in one swap, so that post() is not held up while the
            // requests run.
            requests.swap(m_requests);
            lock.unlock();
            for (auto &request : requests)
                request();
            const std::size_t done = requests.size();
            // Destroys the closures, and what they still hold, before the batch is counted as done
            // and a sync can return.
            requests.clear();
            updatePacing();
            lock.lock();
            m_requestsDone += done;
            if (m_syncTarget >= 0)
                m_progress.notify_all();
            // Looks at m_quit and the queue again before any block, so a request never waits for
            // more than the block being rendered.
            continue;
        }
        const std::int64_t rendered = m_rendered.load();
        // A waiting sync may ask for a block ahead of the clock.
        if (rendered + blockFrames <= std::max(framesDue(), m_syncTarget)) {
            lock.unlock();
            renderBlock();
            updatePacing();
            lock.lock();
            // Woken only once there: a fast clock renders many blocks per sync.
            if (m_syncTarget >= 0 && m_rendered.load() >= m_syncTarget)
                m_progress.notify_all();
            continue;
        }
        // Sleep until the next block is due, or a request or a sync comes. A
        // hand-driven clock never gets there by itself: the wait is bounded, so
        // the engine still follows it when nobody syncs.
        const std::int64_t dueNs = m_startNs + nanosecondsOfFrame(rendered + blockFrames - m_aheadFrames.load());
        const auto wait =
            std::chrono::nanoseconds(std::clamp<std::int64_t>(dueNs - m_clock.now().count(), 100000, 20000000));
        m_wake.wait_for(lock, wait);
    }
}

void AudioEngine::renderBlock()
{
    const int midiEnd = m_midi->render(m_mix.data(), blockFrames);

    // The recording input: the synthesiser's own mix, before the MIDI volume, so
    // that the monitor's volume never changes what is recorded; or the sound
    // card's input, which hears the monitor.
    if (m_spool && !m_cardInput)
        recordMixBlock(*m_spool, m_mix.data(), blockFrames, midiEnd);

    bool wavEnded = false;
    if (m_wav) {
        // A short read marks the end of the file, and the rest of the block is silenced: 100
        // frames read leave samples 200 onwards at zero, two to a frame. A file that fills its
        // last block exactly ends at the next read, which gives 0 frames.
        const std::size_t read = m_wav->read(m_wavBlock.data(), blockFrames);
        std::fill(m_wavBlock.begin() + 2 * std::ptrdiff_t(read), m_wavBlock.end(), 0.0f);
        wavEnded = read < std::size_t(blockFrames);
    }

    // Rendered faster than it can be heard, the monitor is left out.
    const bool heard = m_output->isOpen() && !m_freeRunning.load();
    if (heard) {
        const quint32 midi = m_gains.midiVolume();
        // Without a file m_wavBlock keeps old samples, so a volume of 0 is what keeps them out of
        // the mix.
        const quint32 wave = m_wav ? m_gains.waveVolume() : 0;
        const float gains[4] = {OutputGains::leftGain(midi), OutputGains::rightGain(midi), OutputGains::leftGain(wave),
                                OutputGains::rightGain(wave)};
        // Samples alternate left and right, so the lowest bit of i picks the channel's gain.
        for (int i = 0; i < 2 * blockFrames; ++i)
            m_out[i] = m_mix[i] * gains[i & 1] + m_wavBlock[i] * gains[2 + (i & 1)];
        m_output->write(m_out.data(), blockFrames);
    }

    if (m_card)
        m_card->block(m_rendered.load(), blockFrames, heard ? m_out.data() : nullptr, midiEnd);

    const std::int64_t position = m_rendered.load() + blockFrames;
    // Stored before the events go out, so that a listener asking for renderedFrames() finds this
    // block counted.
    m_rendered.store(position);
    emitTicks(position);
    if (midiEnd != MidiPlayer::notEnded)
        m_listener.engineEvent(DeviceId::Sequencer, EngineEvent::Finished, m_midiGeneration);
    if (wavEnded) {
        m_listener.engineEvent(DeviceId::Recorder, EngineEvent::Finished, m_wavGeneration);
        m_listener.release(std::move(m_wav));
        m_wav.reset();
    }
}

void AudioEngine::emitTicks(std::int64_t position)
{
    for (std::size_t device = 0; device < m_ticks.size(); ++device) {
        Ticks &ticks = m_ticks[device];
        // An interval shorter than a block gives several ticks at once: with an interval of 100
        // and a position of 256, ticks go out for 100 and 200, and the next is 300. Stepping from
        // the last due frame, not from the position, keeps the rhythm from drifting.
        while (ticks.interval > 0 && position >= ticks.next) {
            m_listener.engineEvent(DeviceId(device), EngineEvent::Tick, ticks.generation);
            ticks.next += ticks.interval;
        }
    }
}

void AudioEngine::openMidi(std::shared_ptr<const MidiSequence> sequence, std::shared_ptr<Synthesizer> synth)
{
    post([this, sequence = std::move(sequence), synth = std::move(synth)]() mutable {
        m_midi->open(std::move(sequence), std::move(synth));
    });
}

void AudioEngine::closeMidi()
{
    post([this] { m_midi->close(); });
}

void AudioEngine::playMidi(std::uint32_t generation)
{
    post([this, generation] {
        // Set before play(), so that the end event carries the number of this playback.
        m_midiGeneration = generation;
        m_midi->play();
        // The result starts with the playback: the silence recorded while the
        // window opened the file is no part of it.
        if (m_midi->playing() && m_spool && !m_cardInput && !m_resultStarted) {
            m_spool->markStart();
            m_resultStarted = true;
        }
        if (m_card && m_midi->playing())
            m_card->playStarted(m_rendered.load());
    });
}

void AudioEngine::stopMidi()
{
    post([this] { m_midi->stop(); });
}

void AudioEngine::startRecording(std::shared_ptr<WavSpool> spool, std::shared_ptr<SoundInput> cardInput)
{
    post([this, spool = std::move(spool), cardInput = std::move(cardInput)]() mutable {
        // Lets go of an earlier recording first, so that its spool and input are released through
        // the listener and not destroyed here by the assignments.
        releaseRecording();
        m_spool = std::move(spool);
        m_cardInput = std::move(cardInput);
        if (m_cardInput)
            m_card = std::make_unique<CardRecording>(*m_spool, *m_cardInput, m_cardStatus, m_rendered.load());
        // Also holds back free running until playMidi() marks the start of the result.
        m_resultStarted = false;
    });
}

void AudioEngine::stopRecording()
{
    post([this] { releaseRecording(); });
}

void AudioEngine::releaseRecording()
{
    // Goes first, as it was built on the spool and the input released below.
    m_card.reset();
    m_cardStatus.tailPending.store(false);
    // Destroyed on the user interface's thread: closing the input waits for SDL's thread.
    if (m_cardInput)
        m_listener.release(std::move(m_cardInput));
    m_cardInput.reset();
    if (m_spool)
        m_listener.release(std::move(m_spool));
    m_spool.reset();
    m_resultStarted = false;
}

void AudioEngine::playWav(std::shared_ptr<WavSource> source, std::uint32_t generation)
{
    post([this, source = std::move(source), generation]() mutable {
        // Playing the same source again only changes the generation. A different one replaces the
        // old without a Finished event, as stopWav() does; only reaching the end sends it.
        if (m_wav && m_wav != source)
            m_listener.release(std::move(m_wav));
        m_wav = std::move(source);
        m_wavGeneration = generation;
    });
}

void AudioEngine::stopWav()
{
    post([this] {
        if (m_wav)
            m_listener.release(std::move(m_wav));
        m_wav.reset();
    });
}

void AudioEngine::setTicks(DeviceId device, std::int64_t intervalFrames, std::uint32_t generation)
{
    post([this, device, intervalFrames, generation] {
        Ticks &ticks = m_ticks[std::size_t(device)];
        ticks.interval = std::max<std::int64_t>(0, intervalFrames);
        // Counted from the block boundary where the request is carried out, not from the moment of
        // the call.
        ticks.next = m_rendered.load() + ticks.interval;
        ticks.generation = generation;
    });
}

} // namespace media
