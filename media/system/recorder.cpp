/*
 * Carries out the recorder's commands as a small state machine: idle, recording or playing, on a
 * device that must first be opened. Recording and playing exclude each other until a stop or the
 * playback's end. The open file's source feeds the engine for playing, while a spool, made at the
 * first record and kept until close, collects what is recorded and is what save writes out.
 */
#include "media/system/recorder.h"

#include "media/engine/soundinput.h"
#include "media/wav/wavsource.h"
#include "media/wav/wavspool.h"

#include <thread>

namespace media {

Recorder::Recorder(AudioEngine &engine, InputMode input, QObject *parent)
    : EngineDevice(engine, DeviceId::Recorder, parent)
    , m_input(input)
{
}

Recorder::~Recorder() = default;

qint32 Recorder::length() const
{
    if (!m_open)
        return 0;
    // The spool outlives a stop, so the recording's length is given until close.
    if (m_spool)
        return lengthIn(m_spool->targetFrames(), m_info.format.sampleRate);
    return lengthIn(m_info.frames, m_info.format.sampleRate);
}

bool Recorder::run(Command command)
{
    switch (command) {
    case Command::Open:
        return open();
    case Command::Close:
        if (!m_open)
            return false;
        close();
        return true;
    case Command::Record:
        return record();
    case Command::Play:
        return play();
    case Command::Save:
        return save();
    case Command::Stop:
        if (!m_open)
            return false;
        stop();
        return true;
    }
    return false;
}

bool Recorder::open()
{
    if (m_open)
        return false;
    const auto info = readWavTemplate(fileName());
    if (!info)
        return false;
    std::shared_ptr<WavSource> source = WavSource::open(fileName(), AudioEngine::sampleRate);
    if (!source)
        return false;
    // Set only after both reads have succeeded, so a failed open leaves the device closed. The
    // path is kept apart because FileName may name another file by the time play reopens this one.
    m_open = true;
    m_path = fileName();
    m_info = *info;
    m_source = std::move(source);
    // Capturing from now on: the input takes a while to start delivering.
    if (m_input == InputMode::SoundCard)
        m_cardInput = SoundInput::open(AudioEngine::sampleRate);
    return true;
}

bool Recorder::record()
{
    if (!m_open || m_activity == Activity::Playing)
        return false;
    if (m_activity == Activity::Recording)
        return true;
    // A recording after a "stop" needs the input again.
    if (m_input == InputMode::SoundCard && !m_cardInput) {
        // Also tried here when the input could not be opened along with the template, which does
        // not make open fail.
        m_cardInput = SoundInput::open(AudioEngine::sampleRate);
        if (!m_cardInput)
            return false;
    }
    // Format, folder and save files are fixed when the spool is made; changes to them wait for the
    // next one.
    if (!m_spool) {
        m_spool = WavSpool::create(m_info.format, AudioEngine::sampleRate, m_recordingFolder);
        if (!m_spool)
            return false;
        m_spool->setSaveFiles(m_saveFiles);
    }
    m_activity = Activity::Recording;
    m_engine.startRecording(m_spool, std::move(m_cardInput));
    // Leaves no input behind, so that a record after a stop opens a new one.
    m_cardInput.reset();
    return true;
}

bool Recorder::play()
{
    if (!m_open || m_activity == Activity::Recording)
        return false;
    if (!m_source) {
        // Played to its end before: from the start again.
        m_source = WavSource::open(m_path, AudioEngine::sampleRate);
        if (!m_source)
            return false;
    }
    // A play during a play is allowed: the new generation makes the end of the earlier one stale.
    m_activity = Activity::Playing;
    m_engine.playWav(m_source, nextPlay());
    return true;
}

bool Recorder::save()
{
    if (!m_open || !m_spool)
        return false;
    // "So far" is up to the clock's present time, to the frame, not to the last
    // block rendered.
    m_engine.renderUpToClock();
    // Only a recording still running from the card has a tail to wait for; after a stop, save
    // writes at once. Each round sleeps 10 ms, then renders up to the clock again.
    if (m_activity == Activity::Recording && m_input == InputMode::SoundCard) {
        const Clock &clock = m_engine.clock();
        const auto deadline = clock.now() + maxTailWait;
        while (m_engine.cardStatus().tailPending.load() && clock.now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_engine.renderUpToClock();
        }
    }
    const bool saved = m_spool->save(fileName());
    // A write that fails resets both results to 0 and false, as does any save in the synthesiser
    // mode.
    m_gapsInLastSave = saved && m_input == InputMode::SoundCard ? m_engine.cardStatus().gaps.load() : 0;
    m_lastSaveSilent = saved && m_input == InputMode::SoundCard && m_engine.cardStatus().silent.load();
    return saved;
}

void Recorder::stop()
{
    if (m_activity == Activity::Recording)
        m_engine.stopRecording();
    else if (m_activity == Activity::Playing) {
        // Before the engine is told, so that an end already queued brings no Done.
        forgetPlay();
        m_engine.stopWav();
    }
    m_activity = Activity::Idle;
}

void Recorder::close()
{
    stop();
    m_open = false;
    m_path.clear();
    m_info = {};
    m_source.reset();
    m_spool.reset();
    m_cardInput.reset();
}

void Recorder::playbackFinished()
{
    m_activity = Activity::Idle;
    // Makes the next play reopen the file; a stop keeps the source instead.
    m_source.reset();
}

} // namespace media
