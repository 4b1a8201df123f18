/*
 * Checks the labels that describe a rendered result: which notes sound and for how long, and where
 * the beats fall. The note tests replay channel events into a NoteTracker and compare the onset,
 * key release and pedal release of each note it hands back, in frames. Further tests cover preset
 * names, the conversion of frames to the result's rate, and the beat grid made from tempo changes
 * and time signatures. The larger tests run from tables, whose case names appear in a failure's
 * trace.
 */
#include "media/render/beatgrid.h"
#include "media/render/labels.h"
#include "media/render/notetracker.h"
#include "media/synth/enginerate.h"
#include "media/synth/synthesizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using media::NoteLabel;
using media::NoteTracker;

// What a channel is sent, at the frame it took effect.
struct Sent {
    // On and Off read `value` as a key and Pedal as the pedal's position; the other kinds ignore
    // it.
    enum Kind { On, Off, Pedal, SoundOff, NotesOff, Reset } kind;
    std::int64_t frame;
    int channel = 0;
    int value = 60; // the key; the pedal's value
};

// The label expected for one note. `offset` is where its key goes up, `pedalOffset` where the
// sound is let go; the two are equal when no pedal holds the note.
struct Heard {
    std::int64_t onset, offset, pedalOffset;
    int key = 60;
};

// Events are listed in the order they are sent, with frames that never go back within a channel.
struct PedalCase {
    const char *name;
    std::vector<Sent> sent;
    std::int64_t end; // the file's end
    std::vector<Heard> notes;
};

// Replays a case through a fresh tracker, so that no pedal or note carries over from the case
// before.
std::vector<NoteLabel> track(const PedalCase &c)
{
    NoteTracker tracker;
    for (const Sent &s : c.sent) {
        switch (s.kind) {
        case Sent::On: {
            NoteLabel note;
            note.pitch = s.value;
            tracker.noteOn(s.frame, s.channel, note, "Piano");
            break;
        }
        case Sent::Off:
            tracker.noteOff(s.frame, s.channel, s.value);
            break;
        // Controller 64 is the sustain pedal, 120 all sound off and 123 all notes off in the MIDI
        // standard.
        case Sent::Pedal:
            tracker.controller(s.frame, s.channel, 64, s.value);
            break;
        case Sent::SoundOff:
            tracker.controller(s.frame, s.channel, 120, 0);
            break;
        case Sent::NotesOff:
            tracker.controller(s.frame, s.channel, 123, 0);
            break;
        case Sent::Reset:
            tracker.reset(s.frame, s.channel);
            break;
        }
    }
    // Closes what is still sounding at the file's end: a key struck at 0 and never released gets
    // 9000 for both ends.
    tracker.finish(c.end);
    return tracker.take();
}

constexpr int down = 127;
constexpr int up = 0;
// Taken from the library, so that the expected frames follow its constant.
constexpr std::int64_t shortest = media::shortestNoteFrames;

TEST(NoteLabels, TheSustainPedalHoldsTheNotesOfItsChannelUntilItIsReleased)
{
    // Under the pedal, keys released at 1024 and 3072 keep those offsets, but both notes get the
    // pedal's release at 4096 as `pedalOffset`. A second strike of a sounding key acts as the
    // first note's note-off, so with the pedal down that note rings on to the pedal's release. All
    // notes off leaves the pedal in force; all sound off cuts through it. The same difference
    // shows in very short notes: a note-off after 64 frames is stretched to the shortest length,
    // while all sound off ends the note at once.
    const PedalCase cases[] = {
        {"no pedal", {{Sent::On, 0}, {Sent::Off, 1024}}, 9000, {{0, 1024, 1024}}},
        {"held over several notes",
         {{Sent::Pedal, 0, 0, down},
          {Sent::On, 64},
          {Sent::Off, 1024},
          {Sent::On, 2048, 0, 64},
          {Sent::Off, 3072, 0, 64},
          {Sent::Pedal, 4096, 0, up}},
         9000,
         {{64, 1024, 4096}, {2048, 3072, 4096, 64}}},
        {"a pedal value below 64 is up",
         {{Sent::Pedal, 0, 0, 64}, {Sent::On, 0}, {Sent::Off, 1024}, {Sent::Pedal, 2048, 0, 63}},
         9000,
         {{0, 1024, 2048}}},
        {"re-pressed: the second press holds only what sounds then",
         {{Sent::Pedal, 0, 0, down},
          {Sent::On, 0},
          {Sent::Off, 1024},
          {Sent::Pedal, 2048, 0, up},
          {Sent::Pedal, 3072, 0, down},
          {Sent::On, 3072, 0, 62},
          {Sent::Off, 4096, 0, 62},
          {Sent::Pedal, 5120, 0, up}},
         9000,
         {{0, 1024, 2048}, {3072, 4096, 5120, 62}}},
        {"pressed after the note-off holds nothing",
         {{Sent::On, 0}, {Sent::Off, 1024}, {Sent::Pedal, 2048, 0, down}, {Sent::Pedal, 4096, 0, up}},
         9000,
         {{0, 1024, 1024}}},
        {"a key struck again beside the note the pedal holds: both ring to the release",
         {{Sent::Pedal, 0, 0, down},
          {Sent::On, 0},
          {Sent::Off, 1024},
          {Sent::On, 2048},
          {Sent::Off, 3072},
          {Sent::Pedal, 4096, 0, up}},
         9000,
         {{0, 1024, 4096}, {2048, 3072, 4096}}},
        {"a key struck again before its note-off, the pedal down: a note-off the pedal holds",
         {{Sent::Pedal, 0, 0, down}, {Sent::On, 0}, {Sent::On, 1024}, {Sent::Pedal, 2048, 0, up}, {Sent::Off, 3072}},
         9000,
         {{0, 1024, 2048}, {1024, 3072, 3072}}},
        {"a key struck again before its note-off",
         {{Sent::On, 0}, {Sent::On, 1024}, {Sent::Off, 2048}},
         9000,
         {{0, 1024, 1024}, {1024, 2048, 2048}}},
        {"never released: the file's end",
         {{Sent::Pedal, 0, 0, down}, {Sent::On, 0}, {Sent::Off, 1024}},
         9000,
         {{0, 1024, 9000}}},
        {"a note still held at the end", {{Sent::On, 0}}, 9000, {{0, 9000, 9000}}},
        {"the pedal of another channel",
         {{Sent::Pedal, 0, 1, down}, {Sent::On, 0}, {Sent::Off, 1024}, {Sent::Pedal, 4096, 1, up}},
         9000,
         {{0, 1024, 1024}}},
        {"all notes off is a note-off of every key",
         {{Sent::Pedal, 0, 0, down}, {Sent::On, 0}, {Sent::NotesOff, 1024}, {Sent::Pedal, 2048, 0, up}},
         9000,
         {{0, 1024, 2048}}},
        {"all sound off ends the notes held",
         {{Sent::Pedal, 0, 0, down}, {Sent::On, 0}, {Sent::Off, 1024}, {Sent::SoundOff, 2048}},
         9000,
         {{0, 1024, 2048}}},
        {"a reset ends the notes of the channels it reaches and lifts their pedals",
         {{Sent::Pedal, 0, 0, down},
          {Sent::On, 0},
          {Sent::Off, 1024},
          {Sent::On, 0, 1},
          {Sent::Reset, 2048},
          {Sent::Reset, 2048, 1},
          {Sent::On, 3072},
          {Sent::Off, 4096}},
         9000,
         {{0, 1024, 2048}, {0, 2048, 2048}, {3072, 4096, 4096}}},
        {"a note let go sounds FluidSynth's shortest note",
         {{Sent::On, 64}, {Sent::Off, 128}, {Sent::On, 2048, 0, 62}, {Sent::SoundOff, 2112}},
         9000,
         {{64, 64 + shortest, 64 + shortest}, {2048, 2112, 2112, 62}}},
        {"a note-off of a key not sounding",
         {{Sent::Off, 0}, {Sent::On, 64}, {Sent::Off, 1024, 0, 61}},
         9000,
         {{64, 9000, 9000}}},
    };
    for (const PedalCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<NoteLabel> notes = track(c);
        // Stops the test on a mismatch, as the loop below indexes both lists. Notes are compared
        // by position, so they must come out in the order they were struck.
        ASSERT_EQ(notes.size(), c.notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].onset, c.notes[i].onset) << i;
            EXPECT_EQ(notes[i].offset, c.notes[i].offset) << i;
            EXPECT_EQ(notes[i].pedalOffset, c.notes[i].pedalOffset) << i;
            EXPECT_EQ(notes[i].pitch, c.notes[i].key) << i;
        }
    }
}

TEST(NoteLabels, EachPresetsNameIsKeptOnce)
{
    NoteTracker tracker;
    NoteLabel note;
    for (const auto &[channel, name] : {std::pair{0, "Piano"}, {1, "Strings"}, {2, "Piano"}})
        tracker.noteOn(0, channel, note, name);
    // Taken without finish(), so notes still sounding are handed out too.
    const std::vector<NoteLabel> notes = tracker.take();
    ASSERT_EQ(notes.size(), 3u);
    // Names stand in order of first use and each note stores an index into them: the second
    // "Piano" shares index 0.
    EXPECT_EQ(tracker.presets(), (std::vector<std::string>{"Piano", "Strings"}));
    EXPECT_EQ(notes[0].preset, 0);
    EXPECT_EQ(notes[1].preset, 1);
    EXPECT_EQ(notes[2].preset, 0);
}

TEST(NoteLabels, AtTheResultsRateFramesAreRoundedToTheNearestAndNotesBeyondItsEndAreLeftOut)
{
    // The input frames count at 44100 a second, so 64 becomes 64 * 16000 / 44100 = 23.22.
    EXPECT_EQ(media::resultFrame(44100, 16000), 16000);
    EXPECT_EQ(media::resultFrame(64, 16000), 23); // 23.22
    EXPECT_EQ(media::resultFrame(128, 16000), 46); // 46.44
    EXPECT_EQ(media::resultFrame(11025, 22050), 5513); // 5512.5: a half upwards
    EXPECT_EQ(media::resultFrame(64, 44100), 64);
    std::vector<NoteLabel> notes(3);
    notes[0] = {0, 44100, 88200};
    // Its pedal release would be frame 48000 at the new rate and is cut to the result's end,
    // 32000.
    notes[1] = {44100, 88200, 132300};
    // Its onset becomes 32000, the end itself, so the note is dropped.
    notes[2] = {88200, 88200, 88200};
    const std::vector<NoteLabel> heard = media::notesAtRate(notes, 16000, 32000);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].offset, 16000);
    EXPECT_EQ(heard[0].pedalOffset, 32000);
    EXPECT_EQ(heard[1].onset, 16000);
    EXPECT_EQ(heard[1].pedalOffset, 32000);
}

// One expected beat. Bars and beats count from 1, frames from 0.
struct Beat {
    std::int64_t frame, bar;
    int beat, numerator, denominator;
    double bpm;
};

TEST(BeatLabels, BeatsFollowTheTempoMapAndTheTimeSignaturesToTheResultsEnd)
{
    using media::TempoChange;
    using media::TimeSignature;
    struct BeatCase {
        const char *name;
        std::vector<TempoChange> tempos;
        std::vector<TimeSignature> signatures;
        std::int64_t frames;
        std::vector<Beat> beats;
    };
    const int rate = 1000; // a frame a millisecond
    // A tempo change gives its time in microseconds, its position in quarter notes and the
    // microseconds per quarter. In the second case half a quarter takes 250 ms at 120 bpm and the
    // other half 500 ms at 60, which puts beat 2 at 750. In 6/8 a beat is an eighth, 250 ms, while
    // `bpm` still counts quarters. The signature at quarter 4.5 cuts bar 2 short and opens bar 3
    // at 2250. A thousand quarters passed at time 0 fill 250 bars, so the list begins with bar
    // 251.
    const BeatCase cases[] = {
        {"4/4 at 120 bpm until told",
         {},
         {},
         2001,
         {{0, 1, 1, 4, 4, 120},
          {500, 1, 2, 4, 4, 120},
          {1000, 1, 3, 4, 4, 120},
          {1500, 1, 4, 4, 4, 120},
          {2000, 2, 1, 4, 4, 120}}},
        {"a tempo change within a beat",
         {{0, 0, 500000}, {250000, 0.5, 1000000}},
         {},
         1800,
         {{0, 1, 1, 4, 4, 120}, {750, 1, 2, 4, 4, 60}, {1750, 1, 3, 4, 4, 60}}},
        {"6/8 has six eighths a bar; a signature starts a bar",
         {},
         {{0, 6, 8}, {4.5, 2, 4}},
         3001,
         {{0, 1, 1, 6, 8, 120},
          {250, 1, 2, 6, 8, 120},
          {500, 1, 3, 6, 8, 120},
          {750, 1, 4, 6, 8, 120},
          {1000, 1, 5, 6, 8, 120},
          {1250, 1, 6, 6, 8, 120},
          {1500, 2, 1, 6, 8, 120},
          {1750, 2, 2, 6, 8, 120},
          {2000, 2, 3, 6, 8, 120},
          {2250, 3, 1, 2, 4, 120},
          {2750, 3, 2, 2, 4, 120}}},
        {"beats quicker than music are counted, not listed",
         {{0, 0, 1}, {0, 1000, 500000}},
         {},
         1001,
         {{0, 251, 1, 4, 4, 120}, {500, 251, 2, 4, 4, 120}, {1000, 251, 3, 4, 4, 120}}},
        {"a tempo of zero takes no time", {{0, 0, 0}}, {}, 1000, {}},
    };
    for (const BeatCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<media::BeatLabel> beats = media::beatGrid(c.tempos, c.signatures, rate, c.frames);
        // The case with a tempo of zero expects an empty list, so this is its whole check.
        ASSERT_EQ(beats.size(), c.beats.size());
        for (std::size_t i = 0; i < beats.size(); ++i) {
            EXPECT_EQ(beats[i].frame, c.beats[i].frame) << i;
            EXPECT_EQ(beats[i].bar, c.beats[i].bar) << i;
            EXPECT_EQ(beats[i].beat, c.beats[i].beat) << i;
            EXPECT_EQ(beats[i].numerator, c.beats[i].numerator) << i;
            EXPECT_EQ(beats[i].denominator, c.beats[i].denominator) << i;
            EXPECT_DOUBLE_EQ(beats[i].bpm, c.beats[i].bpm) << i;
        }
    }
}

} // namespace
