#pragma once

#include "media/render/labels.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace media {

// Follows the notes of a playback as the synthesiser's channels sound them,
// each message at the engine frame where it took effect, and gives them as
// labels. On a channel, a note-off ends a note, held on while the sustain
// pedal (controller 64 at 64 or more) is down; the pedal's release lets every
// note it held go. A key struck again is a note-off of the note it was
// playing, as FluidSynth 2.3 makes it: while the pedal is down both sound,
// and a note the pedal holds rings on beside the new one. A note let go
// sounds at least FluidSynth's shortest note. "All notes off" is a note-off
// of every key, "all sound off" ends every note at once. The pedal of one
// channel holds that channel's notes only. Used by one thread.
class NoteTracker {
public:
    // A note-on of non-zero velocity: `note` and `preset` (the preset's name)
    // say what plays it.
    void noteOn(std::int64_t frame, int channel, NoteLabel note, const std::string &preset);
    void noteOff(std::int64_t frame, int channel, int key);
    void controller(std::int64_t frame, int channel, int number, int value);
    // A reset of the channel (a GM, GS or XG reset of its port): its notes
    // end at once, its pedal is up.
    void reset(std::int64_t frame, int channel);
    // The file's end: every note still sounding or held ends there.
    void finish(std::int64_t frame);

    // In onset order; their frames are the engine's.
    std::vector<NoteLabel> take() { return std::move(m_notes); }
    // The presets' names the notes name.
    std::vector<std::string> presets() { return std::move(m_presets); }

private:
    static constexpr int keys = 128;
    static constexpr int none = -1;
    struct Channel {
        bool pedal = false;
        std::array<std::int64_t, keys> sounding; // the note each key plays, or none
        std::vector<std::int64_t> held; // the notes the pedal holds
        Channel() { sounding.fill(none); }
    };
    // How a note ends: let go, it sounds at least FluidSynth's shortest
    // note; silenced (all sound off, the file's end), it ends there.
    enum class Ending { Released, Silenced };
    Channel &channel(int channel);
    std::int64_t letGo(std::int64_t note, std::int64_t frame, Ending ending) const;
    // Every note of the channel, sounding or held, ends at `frame`.
    void endAll(Channel &channel, std::int64_t frame, Ending ending);

    std::vector<NoteLabel> m_notes;
    std::vector<Channel> m_channels;
    // Each name kept once, however many notes it plays.
    std::vector<std::string> m_presets;
    std::unordered_map<std::string, int> m_presetIndex;
};

} // namespace media
