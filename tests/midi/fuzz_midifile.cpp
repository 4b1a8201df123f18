// libFuzzer entry for the MIDI file reader: any bytes must give either no value
// or a file whose events stand in order inside its length, with no undefined
// behaviour on the way (signed overflow included).
#include "media/midi/midifile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto file = media::readMidiFile(std::span<const std::uint8_t>(data, size));
    if (!file)
        return 0;
    if (file->lengthUs < 0 || file->tracks.empty())
        __builtin_trap();
    // Rounded to the nearest millisecond, whatever the length.
    const std::int64_t ms = file->lengthMs();
    if (ms < file->lengthUs / 1000 || ms > file->lengthUs / 1000 + 1)
        __builtin_trap();
    std::size_t count = 0;
    for (const media::MidiTrack &track : file->tracks) {
        std::int64_t previous = 0;
        for (const media::MidiEvent &event : track.events) {
            if (event.timeUs < previous || event.timeUs > file->lengthUs
                || std::size_t(event.payloadOffset) + event.payloadSize > file->payload.size())
                __builtin_trap();
            previous = event.timeUs;
        }
        count += track.events.size();
    }
    const auto ordered = file->playbackOrder();
    if (ordered.size() != count || (!ordered.empty() && ordered.back().timeUs != file->lengthUs))
        __builtin_trap();
    return 0;
}
