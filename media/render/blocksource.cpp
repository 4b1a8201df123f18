/*
 * Plays a MIDI sequence through the synthesizer one block at a time. Each block alternates between
 * rendering up to the next due message and sending that message, then renders the rest. Without a
 * stem layout the synthesizer writes straight into the interleaved mix; with one it fills separate
 * planes, which are summed into stems and then into the mix. Messages are also passed to the note
 * tracker, when there is one, stamped with frames counted from the start of the sequence.
 */
#include "media/render/blocksource.h"

#include "media/render/notetracker.h"
#include "media/synth/enginerate.h"

#include <algorithm>

namespace media {

namespace {

constexpr std::uint8_t noteOff = 0x80;
constexpr std::uint8_t noteOn = 0x90;
constexpr std::uint8_t controller = 0xB0;

} // namespace

// The sender is given references and pointers to other members, so those must be declared before
// it in the class: members are initialised in declaration order.
BlockSource::BlockSource(std::shared_ptr<const MidiSequence> sequence, std::shared_ptr<Synthesizer> synth,
                         std::optional<StemLayout> layout, int blockFrames, std::optional<NoteMover> mover)
    : m_cursor(std::move(sequence))
    , m_layout(std::move(layout))
    , m_synth(std::move(synth))
    , m_mover(std::move(mover))
    , m_sender(*m_cursor.sequence(), *m_synth, m_layout ? &*m_layout : nullptr, m_mover ? &*m_mover : nullptr)
    , m_blockFrames(blockFrames)
{
    const std::size_t block = std::size_t(blockFrames);
    m_mix.assign(2 * block, 0.0f);
    if (!m_layout)
        return;
    const std::size_t groups = std::size_t(m_layout->groups());
    // Six planes for each group: all the dry pairs first, then four effect planes per group. With
    // 2 groups, planes 0 to 3 are dry and 4 to 11 effects. The pointers below point into this
    // vector, so it must not be resized afterwards.
    m_planes.assign(6 * groups * block, 0.0f);
    for (std::size_t i = 0; i < 2 * groups; ++i)
        m_dry.push_back(m_planes.data() + i * block);
    for (std::size_t i = 0; i < 4 * groups; ++i)
        m_fx.push_back(m_planes.data() + (2 * groups + i) * block);
    m_dryAt.resize(m_dry.size());
    m_fxAt.resize(m_fx.size());
    m_stems.assign(m_layout->stems().size(), std::vector<float>(2 * block, 0.0f));
    m_programs.resize(m_layout->stems().size());
}

// Renders from where the block has got to up to `frame`. Several messages on one frame cost
// nothing extra, as the later calls find no frames left.
bool BlockSource::renderUpTo(int frame)
{
    if (frame <= m_rendered)
        return true;
    if (!m_layout) {
        m_synth->render(m_mix.data() + 2 * m_rendered, frame - m_rendered);
        m_rendered = frame;
        return true;
    }
    // The plane pointers stay at the block's start for gather(); these shifted copies tell the
    // synthesizer where to go on writing.
    std::transform(m_dry.begin(), m_dry.end(), m_dryAt.begin(), [this](float *p) { return p + m_rendered; });
    std::transform(m_fx.begin(), m_fx.end(), m_fxAt.begin(), [this](float *p) { return p + m_rendered; });
    const bool done = m_synth->renderGroups(m_dryAt.data(), m_fxAt.data(), frame - m_rendered);
    m_rendered = frame;
    return done;
}

// Needs m_notes to be set, which the caller checks. `key` is the key after the mover, not the one
// in the message. A note-on with velocity 0 falls through and ends the note.
void BlockSource::follow(const MidiSequence::Message &message, std::uint8_t key, int channel, std::int64_t frame)
{
    switch (message.status & 0xF0) {
    case noteOn:
        if (message.data2 > 0) {
            const Synthesizer::Program program = m_synth->program(channel);
            if (!program.found)
                return; // FluidSynth plays nothing there
            NoteLabel note;
            note.pitch = key;
            note.velocity = message.data2;
            note.channel = message.channel() + 1;
            note.track = message.track + 1;
            note.program = program.program;
            note.bank = program.bank;
            note.drum = m_synth->drums(channel);
            note.stem = m_layout ? m_layout->stemOf(channel) : -1;
            m_notes->noteOn(frame, channel, note, program.preset);
            return;
        }
        [[fallthrough]];
    case noteOff:
        m_notes->noteOff(frame, channel, key);
        return;
    case controller:
        m_notes->controller(frame, channel, message.data1, message.data2);
        return;
    default:
        return;
    }
}

void BlockSource::send(const MidiSequence::Message &message, int at)
{
    // Where FluidSynth applies it: at its next step.
    const std::int64_t applied = synthStepFrom(m_blockStart + at);
    // Sent before anything is asked of the synthesizer, so the program lookups below see the state
    // after this message. One message may reach several channels.
    const std::span<const int> reached = m_sender.send(message);
    if (message.status == 0xF0) {
        // A reset silences the channels of its port at once.
        if (m_notes)
            for (int channel : reached)
                m_notes->reset(applied, channel);
        return;
    }
    const int kind = message.status & 0xF0;
    for (int channel : reached) {
        std::uint8_t key = message.data1;
        if (m_mover && (kind == noteOn || kind == noteOff)) {
            const std::optional<std::uint8_t> played = m_mover->played(channel, key);
            if (!played)
                continue; // left out: nothing sounds
            key = *played;
        }
        if (m_notes)
            follow(message, key, channel, applied);
        if (!m_layout || kind != noteOn || message.data2 == 0)
            continue;
        const int stem = m_layout->stemOf(channel);
        if (stem < 0)
            continue;
        auto &programs = m_programs[std::size_t(stem)];
        const Synthesizer::Program program = m_synth->program(channel);
        // Keeps each program once per stem, in the order first played.
        if (std::find(programs.begin(), programs.end(), program) == programs.end())
            programs.push_back(program);
    }
}

// Sums the planes of each stem's channels, applies the stem's gain and adds the result to the mix.
// Without a layout the mix already holds the synthesizer's output, so clearing it here would lose
// the sound.
void BlockSource::gather(int frames)
{
    if (!m_layout)
        return;
    std::fill(m_mix.begin(), m_mix.begin() + 2 * frames, 0.0f);
    for (std::size_t k = 0; k < m_stems.size(); ++k) {
        float *out = m_stems[k].data();
        std::fill(out, out + 2 * frames, 0.0f);
        for (int channel : m_layout->stems()[k].synthChannels) {
            // The synth channel serves as the group index: group 3 has dry planes 6 and 7 and
            // effect planes 12 to 15, reverb before chorus.
            const std::size_t g = std::size_t(channel);
            const float *dryL = m_dry[2 * g];
            const float *dryR = m_dry[2 * g + 1];
            const float *reverbL = m_fx[4 * g];
            const float *reverbR = m_fx[4 * g + 1];
            const float *chorusL = m_fx[4 * g + 2];
            const float *chorusR = m_fx[4 * g + 3];
            for (int i = 0; i < frames; ++i) {
                out[2 * i] += dryL[i] + reverbL[i] + chorusL[i];
                out[2 * i + 1] += dryR[i] + reverbR[i] + chorusR[i];
            }
        }
        // Stems without an entry in m_gains are left at their own level.
        if (k < m_gains.size())
            std::transform(out, out + 2 * frames, out, [gain = m_gains[k]](float sample) { return sample * gain; });
        for (int i = 0; i < 2 * frames; ++i)
            m_mix[std::size_t(i)] += out[i];
    }
    // FluidSynth adds to what the buffers hold.
    std::fill(m_planes.begin(), m_planes.end(), 0.0f);
}

// Renders at most one block, since the buffers hold no more. With 64 frames and messages at 10, 10
// and 40, it renders 10, 0, 30 and then 24 frames. A failure is remembered, so `ok` stays false in
// later blocks too.
int BlockSource::render(int frames, bool &ok)
{
    frames = std::clamp(frames, 0, m_blockFrames);
    m_rendered = 0;
    int at = 0;
    while (const MidiSequence::Message *message = m_cursor.nextDue(frames, at)) {
        // Rendered up to the message's frame first, so that it sounds from there.
        m_ok = renderUpTo(at) && m_ok;
        send(*message, at);
    }
    // renderUpTo() stands first so that it still runs after an earlier failure; the other way
    // round, && would skip it.
    m_ok = renderUpTo(frames) && m_ok;
    gather(frames);
    ok = m_ok;
    // Moved on only after the block's messages are sent, as send() adds their offsets to it.
    m_blockStart += frames;
    return m_cursor.endBlock(frames);
}

} // namespace media
