#pragma once

#include "tests/midi/midifilebuilder.h"
#include "tests/midi/soundfontbuilder.h"

#include <cmath>
#include <optional>
#include <vector>

// Files written for several ports and for the GS and XG modules, and tiny
// SoundFonts whose presets each sound at a pitch of their own, so that which
// preset plays a note is heard by its frequency. Each file plays note 69 (the
// samples' own pitch) in turns of 300 ms, 500 ms apart, at 120 bpm with 500
// ticks a quarter note: a tick is a millisecond.
namespace miditest {

// One preset of the stack: its bank and program, and the period of its sine
// in samples at 44.1 kHz (the loop holds whole periods of each).
struct Voice {
    int bank;
    int program;
    int period;
    double hertz() const { return 44100.0 / period; }
};

inline constexpr Voice piano{0, 0, 100}; // 441 Hz
inline constexpr Voice fifth{0, 5, 50}; // 882 Hz
inline constexpr Voice capitalTone{0, 4, 40}; // 1102.5 Hz
inline constexpr Voice variationTone{8, 4, 30}; // 1470 Hz
inline constexpr Voice standardKit{128, 0, 25}; // 1764 Hz
inline constexpr Voice analogKit{128, 25, 60}; // 735 Hz

// The voices every test stacks; the variation tone only where it says so.
inline const std::vector<Voice> stackedVoices{piano, fifth, capitalTone, standardKit, analogKit};

inline Bytes soundFontOf(const Voice &voice)
{
    return tinySoundFont(voice.bank, voice.program, voice.period);
}

constexpr int turnMs = 500;
constexpr int noteMs = 300;
constexpr std::uint8_t key = 69;

// Note `key` on `channel` (from 0) during turn `turn`, in a track whose events
// so far end at `at` ms.
inline Track &noteInTurn(Track &track, std::uint32_t &at, int channel, int turn)
{
    const std::uint32_t on = std::uint32_t(turn * turnMs);
    track.event(on - at, {std::uint8_t(0x90 | channel), key, 100});
    track.event(noteMs, {std::uint8_t(0x80 | channel), key, 0});
    at = on + noteMs;
    return track;
}

inline Bytes midiPort(int port)
{
    return {std::uint8_t(port)};
}

inline Bytes nameBytes(const char *name)
{
    return Bytes(name, name + std::char_traits<char>::length(name));
}

// How the file names its ports.
enum class PortNaming { MidiPort, DeviceName };

// Two ports, each with channel 1 and its own program: port 2's fifth in turn
// 0, port 1's piano in turn 1, then port 2's drums (its channel 10) in turn
// 2. Folded onto 16 channels, the fifth's program change, after the piano's
// at tick 0, would play the piano's note too.
inline Bytes twoPortsFile(PortNaming naming)
{
    const auto portEvent = [naming](Track &track, int port) -> Track & {
        if (naming == PortNaming::MidiPort)
            return track.meta(0, 0x21, midiPort(port));
        return track.meta(0, 0x09, nameBytes(port == 0 ? "SC-88 A" : "SC-88 B"));
    };
    Track conductor;
    conductor.tempo(0, 500000).end(0);
    Track first;
    std::uint32_t at = 0;
    portEvent(first, 0).event(0, {0xC0, std::uint8_t(piano.program)});
    noteInTurn(first, at, 0, 1).end(0);
    Track second;
    at = 0;
    portEvent(second, 1).event(0, {0xC0, std::uint8_t(fifth.program)});
    noteInTurn(second, at, 0, 0).end(0);
    Track drums;
    at = 0;
    portEvent(drums, 1);
    noteInTurn(drums, at, 9, 2).end(0);
    return smf(1, 500, {conductor, first, second, drums});
}

inline Bytes gsReset()
{
    return {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
}

inline Bytes xgReset()
{
    return {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
}

// A one-track file of `setup` system exclusive messages (each ending in F7)
// and `events` at tick 0, then note `key` on `channel` in turn 1.
inline Bytes oneNoteFile(const std::vector<Bytes> &setup, const std::vector<Bytes> &events, int channel)
{
    Track track;
    for (const Bytes &message : setup)
        track.sysex(0, 0xF0, message);
    for (const Bytes &event : events) {
        track.raw({0});
        track.raw(event);
    }
    std::uint32_t at = 0;
    // Ended after a second and a half: a file under a second is refused.
    noteInTurn(track, at, channel, 1).end(3 * turnMs - at);
    return smf(0, 500, {track});
}

// GS "use for rhythm part" (Map 2) for part 11, that is channel 11 (from 0: 10).
inline Bytes rhythmPartOnChannel11()
{
    return {0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x02, 0x0F, 0xF7};
}

// The rhythm part on channel 11 after a GS reset, or alone.
inline Bytes gsRhythmFile(bool reset)
{
    std::vector<Bytes> setup;
    if (reset)
        setup.push_back(gsReset());
    setup.push_back(rhythmPartOnChannel11());
    return oneNoteFile(setup, {}, 10);
}

// Channel 2 made a drum part by bank 127 and given kit 25, after an XG reset
// or without one.
inline Bytes xgDrumKitFile(bool reset)
{
    return oneNoteFile(reset ? std::vector<Bytes>{xgReset()} : std::vector<Bytes>{},
                       {{0xB1, 0x00, 0x7F}, {0xC1, std::uint8_t(analogKit.program)}}, 1);
}

// Channel 1 given the variation of bank 8 on the capital tone's program,
// after a GS reset.
inline Bytes gsVariationFile()
{
    return oneNoteFile({gsReset()}, {{0xB0, 0x00, 0x08}, {0xC0, std::uint8_t(variationTone.program)}}, 0);
}

// The power of `hertz` in frames [from, to) of the left side of interleaved
// stereo, by Goertzel's filter.
inline double powerAt(const std::vector<float> &stereo, int rate, std::int64_t from, std::int64_t to, double hertz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hertz / rate);
    double previous = 0, older = 0;
    for (std::int64_t f = from; f < to; ++f) {
        const double current = stereo[std::size_t(2 * f)] + coefficient * previous - older;
        older = previous;
        previous = current;
    }
    return previous * previous + older * older - coefficient * previous * older;
}

// Which of `voices` sounds loudest in the middle of turn `turn`; nothing when
// the turn is silent there.
inline std::optional<Voice> voiceInTurn(const std::vector<float> &stereo, int rate, int turn,
                                        const std::vector<Voice> &voices)
{
    const std::int64_t from = std::int64_t(turn * turnMs + 50) * rate / 1000;
    const std::int64_t to = std::int64_t(turn * turnMs + noteMs - 50) * rate / 1000;
    if (to * 2 > std::int64_t(stereo.size()))
        return std::nullopt;
    double energy = 0;
    for (std::int64_t f = from; f < to; ++f)
        energy += double(stereo[std::size_t(2 * f)]) * stereo[std::size_t(2 * f)];
    if (energy / double(to - from) < 1e-6) // below -60 dBFS
        return std::nullopt;
    std::optional<Voice> loudest;
    double most = 0;
    for (const Voice &voice : voices) {
        const double power = powerAt(stereo, rate, from, to, voice.hertz());
        if (power > most) {
            most = power;
            loudest = voice;
        }
    }
    return loudest;
}

inline bool operator==(const Voice &a, const Voice &b)
{
    return a.bank == b.bank && a.program == b.program && a.period == b.period;
}

} // namespace miditest
