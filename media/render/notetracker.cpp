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

void NoteTracker::end(Channel &channel, int key, std::int64_t frame, Ending ending)
{
    if (const std::int64_t note = channel.sounding[std::size_t(key)]; note != none) {
        m_notes[std::size_t(note)].offset = m_notes[std::size_t(note)].pedalOffset = letGo(note, frame, ending);
        channel.sounding[std::size_t(key)] = none;
    }
    if (const std::int64_t note = channel.held[std::size_t(key)]; note != none) {
        m_notes[std::size_t(note)].pedalOffset = letGo(note, frame, ending);
        channel.held[std::size_t(key)] = none;
    }
}

void NoteTracker::noteOn(std::int64_t frame, int number, NoteLabel note, const std::string &preset)
{
    const auto [named, added] = m_presetIndex.try_emplace(preset, int(m_presets.size()));
    if (added)
        m_presets.push_back(preset);
    note.preset = named->second;
    Channel &on = channel(number);
    const int key = note.pitch & 0x7F;
    end(on, key, frame, Ending::Released);
    note.onset = note.offset = note.pedalOffset = frame;
    on.sounding[std::size_t(key)] = std::int64_t(m_notes.size());
    m_notes.push_back(std::move(note));
}

void NoteTracker::noteOff(std::int64_t frame, int number, int key)
{
    Channel &on = channel(number);
    key &= 0x7F;
    const std::int64_t note = on.sounding[std::size_t(key)];
    if (note == none)
        return;
    if (!on.pedal) {
        end(on, key, frame, Ending::Released);
        return;
    }
    m_notes[std::size_t(note)].offset = letGo(note, frame, Ending::Released);
    on.sounding[std::size_t(key)] = none;
    on.held[std::size_t(key)] = note;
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
        for (std::int64_t &note : on.held) {
            if (note != none)
                m_notes[std::size_t(note)].pedalOffset = letGo(note, frame, Ending::Released);
            note = none;
        }
        return;
    case allNotesOff:
        for (int key = 0; key < keys; ++key)
            noteOff(frame, number, key);
        return;
    case allSoundOff:
        for (int key = 0; key < keys; ++key)
            end(on, key, frame, Ending::Silenced);
        return;
    default:
        return;
    }
}

void NoteTracker::finish(std::int64_t frame)
{
    for (Channel &on : m_channels)
        for (int key = 0; key < keys; ++key)
            end(on, key, frame, Ending::Silenced);
}

} // namespace media
