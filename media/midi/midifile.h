#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace media {

struct MidiEvent {
    // From the start of the file, with the tempo map (or SMPTE division) applied;
    // in format 2 the sequences follow one another.
    std::int64_t timeUs = 0;
    std::uint16_t track = 0;
    // The port it was sent on, from 0 (MidiFile::ports).
    std::uint8_t port = 0;
    // Channel status (running status resolved), 0xF0 or 0xF7 for sysex, 0xFF for meta.
    std::uint8_t status = 0;
    std::uint8_t metaType = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    // Sysex and meta bytes, in MidiFile::payload.
    std::uint32_t payloadOffset = 0;
    std::uint32_t payloadSize = 0;
};

struct MidiTrack {
    std::vector<MidiEvent> events;
};

// A tempo in force from a point of the file on: where it starts, in time and
// in quarter notes from the file's start, and its microseconds per quarter.
struct TempoChange {
    std::int64_t timeUs = 0;
    double quarter = 0;
    std::uint32_t usPerQuarter = 500000;
};

// A time signature from a point of the file on, in quarter notes from the
// file's start: bars of `numerator` beats, each a 1/`denominator` note.
struct TimeSignature {
    double quarter = 0;
    int numerator = 4;
    int denominator = 4;
};

struct MidiFile {
    int format = 0;
    std::uint16_t division = 0;
    std::vector<MidiTrack> tracks;
    std::vector<std::uint8_t> payload;
    // The ports of 16 channels that the channel and system-exclusive events
    // are sent on, 1 to maxMidiPorts. A track's events go to the port its
    // last MIDI Port event (FF 21) named, or, in a file without any, its last
    // Device Name event (FF 09), names numbered in the order they first
    // appear; before either, to the file's first port. The ports are then
    // numbered from 0 in that order, leaving out those no channel event is
    // sent on, so that a file whose tracks all name one port has one port; a
    // system-exclusive event sent on a port left out goes to the first.
    int ports = 1;
    // Time of the last event of the file, End of Track included.
    std::int64_t lengthUs = 0;
    // The tempo map, from quarter 0 on (120 bpm until a Set Tempo says
    // otherwise), and the time signatures in the order they apply (4/4 until
    // the first one). A file timed in SMPTE frames has no tempo: its quarters
    // are counted at 120 bpm. In format 2 the sequences' maps follow one another.
    std::vector<TempoChange> tempoMap;
    std::vector<TimeSignature> timeSignatures;

    // Rounded to the nearest millisecond; adding the half before dividing would
    // overflow for a length within 500 µs of the largest one.
    std::int64_t lengthMs() const { return lengthUs / 1000 + (lengthUs % 1000 >= 500 ? 1 : 0); }
    // Every event of every track in playing order: by time, then by track, then as stored.
    std::vector<MidiEvent> playbackOrder() const;
};

// The MIDI channels of a port, as a status byte numbers them.
inline constexpr int channelsPerPort = 16;
// The channel of a port that General MIDI gives the drums: the 10th.
inline constexpr int drumChannelOfPort = 9;
// FluidSynth's 256 channels; the ports beyond fold onto these.
inline constexpr int maxMidiPorts = 16;

// Larger than any real MIDI file by far; keeps a hostile file from exhausting
// memory.
inline constexpr std::size_t maxMidiFileSize = 64u << 20;

// Reads a Standard MIDI File (formats 0, 1 and 2), also inside a RIFF RMID
// wrapper. Anything malformed gives no value, and so does a file over 64 MB.
// Each track keeps its events in stored order, their times never decreasing.
std::optional<MidiFile> readMidiFile(std::span<const std::uint8_t> bytes);
std::optional<MidiFile> readMidiFile(const std::filesystem::path &path);
// The bytes readMidiFile(path) reads: nothing when the path is not a regular
// file, cannot be read whole, or is over 64 MB.
std::optional<std::vector<std::uint8_t>> readMidiFileBytes(const std::filesystem::path &path);

} // namespace media
