#pragma once

#include "media/midi/midifile.h"
#include "media/synth/midistandard.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace media {

// What the sequencer plays of a MIDI file: its channel and system-exclusive
// messages in playing order, each at its frame of the engine rate from the start
// of the file, and the file's length. Read on the user-interface thread, then
// shared read-only with the engine.
struct MidiSequence {
    struct Message {
        std::int64_t frame = 0;
        std::uint8_t status = 0; // a channel status, or 0xF0 for system exclusive
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;
        std::uint32_t sysexOffset = 0; // in sysex, without the F0 and F7 bytes
        std::uint32_t sysexSize = 0;
        std::uint16_t track = 0; // of the file, from 0
        std::uint8_t port = 0; // the port it is sent on, from 0
        // The synthesiser channel of a channel message: 16 for each port before.
        int channel() const { return port * channelsPerPort + (status & 0x0F); }
    };

    std::vector<Message> messages;
    std::vector<std::uint8_t> sysex;
    std::int64_t lengthFrames = 0;
    std::int64_t lengthMs = 0;
    // The ports of 16 channels the messages are sent on (MidiFile::ports).
    int ports = 1;
    // Of its resets, the one that decides how bank selects read.
    MidiStandard standard = MidiStandard::None;
    // Each track's name (its first Sequence/Track Name event), as stored; empty
    // when it has none.
    std::vector<QByteArray> trackNames;
    // Where its beats fall: its tempo map and time signatures, as the reader
    // gives them (media/midi/midifile.h).
    std::vector<TempoChange> tempoMap;
    std::vector<TimeSignature> timeSignatures;

    // Nothing when the file cannot be read as a MIDI file.
    static std::optional<MidiSequence> read(const QString &path, int sampleRate);
    // The same from a file's bytes already read. With a tempo factor, the
    // file plays that many times faster: every message's frame and the
    // length are its time through the tempo map divided by the factor.
    static std::optional<MidiSequence> fromBytes(std::span<const std::uint8_t> bytes, int sampleRate, double tempo = 1);

    // A note is struck (a note-on of non-zero velocity) before `endFrame`.
    bool playsNotes(std::int64_t endFrame) const;
};

// The SHA-256 of `bytes` in hexadecimal, as sidecars keep a source's.
QByteArray sha256Hex(std::span<const std::uint8_t> bytes);

// Frame of the engine rate nearest to a time in microseconds.
std::int64_t microsecondsToFrames(std::int64_t us, int sampleRate);
// The same for the time played `tempo` times faster.
std::int64_t microsecondsToFrames(std::int64_t us, int sampleRate, double tempo);

} // namespace media
