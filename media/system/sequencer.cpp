#include "media/system/sequencer.h"

#include "media/synth/midisequence.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"

#include <algorithm>
#include <limits>

namespace media {

Sequencer::Sequencer(AudioEngine &engine, SynthFactory &factory, QObject *parent)
    : EngineDevice(engine, DeviceId::Sequencer, parent)
    , m_factory(factory)
{
}

Sequencer::~Sequencer() = default;

qint32 Sequencer::length() const
{
    if (!m_sequence)
        return 0;
    if (timeFormat() == TimeFormatSamples)
        return lengthIn(m_sequence->lengthFrames, AudioEngine::sampleRate);
    return static_cast<qint32>(std::min<std::int64_t>(m_sequence->lengthMs, std::numeric_limits<qint32>::max()));
}

bool Sequencer::run(Command command)
{
    switch (command) {
    case Command::Open:
        return open();
    case Command::Close:
        if (!m_sequence)
            return false;
        close();
        return true;
    case Command::Play:
        if (!m_sequence)
            return false;
        m_playing = true;
        m_engine.playMidi(nextPlay());
        return true;
    case Command::Stop:
        if (!m_sequence)
            return false;
        if (m_playing) {
            m_playing = false;
            forgetPlay();
            m_engine.stopMidi();
        }
        return true;
    case Command::Record:
    case Command::Save:
        return false;
    }
    return false;
}

bool Sequencer::open()
{
    // An open device first lets its file go, as a new "open" on it always does:
    // a file that then fails to open leaves it closed, with length 0, never
    // still on the file before.
    if (m_sequence)
        close();
    auto sequence = MidiSequence::read(fileName(), AudioEngine::sampleRate);
    if (!sequence)
        return false;
    // Waits here if the SoundFont is still loading. The spare is made for a
    // file of one port and no reset; renewed for another file, at little cost.
    std::shared_ptr<Synthesizer> synth = m_factory.take();
    if (!synth)
        return false;
    if (const SynthSetup setup{sequence->ports, sequence->standard}; setup != synth->setup() && !synth->renew(setup)) {
        m_factory.dispose(std::move(synth));
        return false;
    }
    m_sequence = std::make_shared<const MidiSequence>(std::move(*sequence));
    m_engine.openMidi(m_sequence, std::move(synth));
    return true;
}

void Sequencer::close()
{
    if (m_playing) {
        m_playing = false;
        forgetPlay();
    }
    m_sequence.reset();
    m_engine.closeMidi();
}

} // namespace media
