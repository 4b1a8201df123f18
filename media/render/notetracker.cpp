/*
 * Fills in the ends of notes as messages arrive. Each note is appended to m_notes at its note-on
 * and from then on known by its index there, which a channel keeps under the key while it sounds
 * and moves to its held list when the key is let go with the pedal down. finish() closes what is
 * left, so it belongs before take().
 */
#include "media/render/notetracker.h"

#include "media/synth/enginerate.h"

#include <algorithm>

namespace media {

namespace {

constexpr int sustainPedal = 64;
constexpr int pedalDownFrom = 64;
constexpr int allSoundOff = 120;
constexpr int allNotesOff = 123;

} // namespace

// Channels are made on first use. Making one may move the others, so a reference is good only
// until the next new channel; the number must not be negative.
NoteTracker::Channel &NoteTracker::channel(int channel)
{
    if (std::size_t(channel) >= m_channels.size())
        m_channels.resize(std::size_t(channel) + 1);
    return m_channels[std::size_t(channel)];
}

std::int64_t NoteTracker::letGo(std::int64_t note, std::int64_t frame, Ending ending) const
{
    return ending == Ending::Released ? std::max(frame, m_notes[std::size_t(note)].onset + shortestNoteFrames) : frame;
}

// A held note already has its offset from its note-off, so only its pedalOffset changes; a
// sounding one gets both.
void NoteTracker::endAll(Channel &on, std::int64_t frame, Ending ending)
{
    for (std::int64_t &note : on.sounding) {
        if (note != none)
            m_notes[std::size_t(note)].offset = m_notes[std::size_t(note)].pedalOffset = letGo(note, frame, ending);
        note = none;
    }
    for (const std::int64_t note : on.held)
        m_notes[std::size_t(note)].pedalOffset = letGo(note, frame, ending);
    on.held.clear();
}

void NoteTracker::noteOn(std::int64_t frame, int number, NoteLabel note, const std::string &preset)
{
    // A new name's index is the list's size before the name is added, so map and list stay in
    // step.
    const auto [named, added] = m_presetIndex.try_emplace(preset, int(m_presets.size()));
    if (added)
        m_presets.push_back(preset);
    note.preset = named->second;
    note.pitch &= 0x7F;
    // Must precede the new index being stored below, which would otherwise overwrite the old
    // note's and leave that note without its end.
    noteOff(frame, number, note.pitch);
    note.onset = note.offset = note.pedalOffset = frame;
    channel(number).sounding[std::size_t(note.pitch)] = std::int64_t(m_notes.size());
    m_notes.push_back(std::move(note));
}

void NoteTracker::noteOff(std::int64_t frame, int number, int key)
{
    Channel &on = channel(number);
    std::int64_t &sounding = on.sounding[std::size_t(key & 0x7F)];
    if (sounding == none)
        return;
    NoteLabel &note = m_notes[std::size_t(sounding)];
    // With the pedal down, pedalOffset is provisional: the pedal's release or endAll() sets it
    // again.
    note.offset = note.pedalOffset = letGo(sounding, frame, Ending::Released);
    if (on.pedal)
        on.held.push_back(sounding);
    sounding = none;
}

void NoteTracker::controller(std::int64_t frame, int number, int controller, int value)
{
    Channel &on = channel(number);
    switch (controller) {
    case sustainPedal:
        if (value >= pedalDownFrom) {
            on.pedal = true;
            return;
        }
        on.pedal = false;
        for (const std::int64_t note : on.held)
            m_notes[std::size_t(note)].pedalOffset = letGo(note, frame, Ending::Released);
        on.held.clear();
        return;
    // Goes through noteOff(), so with the pedal down the notes become held rather than ending.
    case allNotesOff:
        for (int key = 0; key < keys; ++key)
            noteOff(frame, number, key);
        return;
    // The pedal stays as it was, unlike in reset().
    case allSoundOff:
        endAll(on, frame, Ending::Silenced);
        return;
    default:
        return;
    }
}

void NoteTracker::reset(std::int64_t frame, int channel)
{
    Channel &on = this->channel(channel);
    endAll(on, frame, Ending::Silenced);
    on.pedal = false;
}

void NoteTracker::finish(std::int64_t frame)
{
    for (Channel &on : m_channels)
        endAll(on, frame, Ending::Silenced);
}

} // namespace media
