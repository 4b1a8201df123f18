#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// A note as the synthesiser played it: from the frame where its note-on took
// effect to the frame where its note-off did, and on to the release of the
// sustain pedal that held it. Frames are the engine's while the file is
// played, the result's once labelsAtRate() has mapped them.
struct NoteLabel {
    std::int64_t onset = 0;
    std::int64_t offset = 0;
    std::int64_t pedalOffset = 0; // the later of the offset and the release of the pedal holding the note
    int pitch = 0; // the key as sent to the synthesiser
    int velocity = 0;
    int channel = 0; // the MIDI channel, from 1
    int track = 0; // the file's track, from 1
    int program = 0; // as the synthesiser's channel had them at the note-on
    int bank = 0;
    int preset = 0; // the SoundFont preset that played it: its name is Labels::presets[preset]
    bool drum = false;
    int stem = -1; // the stem that played it, in the StemLayout's order; -1 without stems
};

// A beat of the file's tempo map and time signatures.
struct BeatLabel {
    std::int64_t frame = 0; // at the result's rate
    std::int64_t bar = 1; // from 1
    int beat = 1; // in its bar, from 1
    int numerator = 4;
    int denominator = 4;
    double bpm = 120; // quarter notes per minute
};

// What a result's labels files hold, at the result's rate.
struct Labels {
    std::vector<NoteLabel> notes; // in onset order
    std::vector<std::string> presets; // the names of the presets the notes name, each once, as stored
    std::vector<BeatLabel> beats;
};

// The frame of the result at `rate` that engine frame `frame` becomes: the
// resampler maps frame n to n * rate / engine rate, without delay; rounded
// to the nearest frame, a half upwards.
std::int64_t resultFrame(std::int64_t frame, int rate);

// The notes as the result at `rate` holds them: each frame mapped by
// resultFrame(); a note starting at or after the result's `frames` is not
// heard in it and left out, and the others end by its end at the latest.
std::vector<NoteLabel> notesAtRate(std::vector<NoteLabel> notes, int rate, std::int64_t frames);

} // namespace media
