/*
 * Turns a MIDI file's bytes into the flat list of messages the sequencer plays, each stamped with
 * its frame at the engine rate. Reading from a path ends in the same conversion as reading from
 * bytes, at the file's own tempo. The conversion takes length, tempo map, signatures and track
 * names first, then walks the events in playing order, copying system-exclusive bytes into one
 * shared buffer and settling the file's standard from its resets.
 */
#include "media/synth/midisequence.h"

#include "media/midi/midifile.h"

#include "media/files/filename.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace media {

std::int64_t microsecondsToFrames(std::int64_t us, int sampleRate)
{
    using Wide = __int128;
    // The product is taken in 128 bits so that a long time cannot overflow it. Adding half the
    // divisor rounds to the nearest frame: 1000 us at 44100 Hz gives 44600000 / 1000000, so 44 for
    // 44.1.
    return static_cast<std::int64_t>((Wide(us) * sampleRate + 500000) / 1000000);
}

std::int64_t microsecondsToFrames(std::int64_t us, int sampleRate, double tempo)
{
    // Exactly the plain frames at the file's own tempo.
    if (tempo == 1)
        return microsecondsToFrames(us, sampleRate);
    return static_cast<std::int64_t>(std::llround(double(us) * sampleRate / 1e6 / tempo));
}

std::optional<MidiSequence> MidiSequence::read(const QString &path, int sampleRate)
{
    if (path.isEmpty())
        return std::nullopt;
    const auto bytes = readMidiFileBytes(fileSystemPath(path));
    if (!bytes)
        return std::nullopt;
    return fromBytes(*bytes, sampleRate);
}

QByteArray sha256Hex(std::span<const std::uint8_t> bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
        .toHex();
}

std::optional<MidiSequence> MidiSequence::fromBytes(std::span<const std::uint8_t> bytes, int sampleRate, double tempo)
{
    auto file = readMidiFile(bytes);
    if (!file)
        return std::nullopt;

    MidiSequence sequence;
    sequence.lengthFrames = microsecondsToFrames(file->lengthUs, sampleRate, tempo);
    // What the 60-minute rule judges: the length as played.
    sequence.lengthMs = tempo == 1 ? file->lengthMs() : std::llround(double(file->lengthUs) / 1000 / tempo);
    sequence.tempoMap = std::move(file->tempoMap);
    // The beats follow the tempo the file is played at.
    if (tempo != 1) {
        for (TempoChange &change : sequence.tempoMap) {
            change.timeUs = std::llround(double(change.timeUs) / tempo);
            // At tempo 2, a change at 1000000 us with 500000 us per quarter becomes one at 500000
            // us with 250000. The floor of 1 keeps a very high tempo from rounding a quarter down
            // to no time.
            change.usPerQuarter = std::max<std::uint32_t>(1, std::uint32_t(std::lround(change.usPerQuarter / tempo)));
        }
    }
    sequence.timeSignatures = std::move(file->timeSignatures);
    sequence.ports = file->ports;
    constexpr std::uint8_t trackNameMeta = 0x03;
    for (const MidiTrack &track : file->tracks) {
        QByteArray name;
        for (const MidiEvent &event : track.events) {
            if (event.status == 0xFF && event.metaType == trackNameMeta) {
                name = QByteArray(reinterpret_cast<const char *>(file->payload.data() + event.payloadOffset),
                                  qsizetype(event.payloadSize));
                break;
            }
        }
        // Added even when no name was found, so that the index here stays the track number
        // messages carry.
        sequence.trackNames.push_back(name);
    }
    for (const MidiEvent &event : file->playbackOrder()) {
        Message message;
        message.frame = microsecondsToFrames(event.timeUs, sampleRate, tempo);
        message.track = event.track;
        message.port = event.port;
        if (event.status >= 0x80 && event.status < 0xF0) {
            message.status = event.status;
            message.data1 = event.data1;
            message.data2 = event.data2;
        } else if (event.status == 0xF0) {
            // Only whole messages: one that goes on in later F7 packets, rare and
            // device-specific, is left out.
            const std::uint8_t *bytes = file->payload.data() + event.payloadOffset;
            // The size is tested first, since an empty payload has no last byte to look at.
            if (event.payloadSize < 1 || bytes[event.payloadSize - 1] != 0xF7)
                continue;
            message.status = 0xF0;
            // An offset, not a pointer, because the buffer may move as later messages are
            // appended. It is taken before the insertion, so it marks this message's first byte.
            message.sysexOffset = static_cast<std::uint32_t>(sequence.sysex.size());
            message.sysexSize = event.payloadSize - 1;
            sequence.sysex.insert(sequence.sysex.end(), bytes, bytes + message.sysexSize);
            const SysexMeaning meaning = sysexMeaning({bytes, message.sysexSize});
            // A GM reset after a GS one leaves GS standing, whereas a later XG reset replaces it.
            if (meaning.kind == SysexMeaning::Kind::Reset)
                sequence.standard = standardAfter(sequence.standard, meaning.standard);
        } else {
            // Meta events and lone F7 packets put nothing in the list; their effect on time is
            // already in each event's timeUs.
            continue;
        }
        sequence.messages.push_back(message);
    }
    return sequence;
}

bool MidiSequence::playsNotes(std::int64_t endFrame) const
{
    return std::any_of(messages.begin(), messages.end(), [endFrame](const Message &m) {
        // A note-on of velocity 0 is a release in MIDI. A note struck exactly at the end frame
        // does not count.
        return m.frame < endFrame && (m.status & 0xF0) == 0x90 && m.data2 > 0;
    });
}

} // namespace media
