#pragma once

#include "media/devices/clock.h"
#include "media/render/resultrenderer.h"
#include "media/system/mediasystem.h"
#include "wavtestkit.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace mediatest {

inline const QString smallSoundFont = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");

// One MIDI message at a tick of a format 0 file.
struct Message {
    std::uint32_t tick = 0;
    std::vector<std::uint8_t> bytes;
};

// Writes a format 0 MIDI file at 120 bpm: `division` ticks per quarter note, so
// that with division 500 a tick is one millisecond. End of Track goes at
// `endTick`, or right after the last message when it is 0.
bool writeMidi(const QString &path, const std::vector<Message> &messages, std::uint16_t division = 500,
               std::uint32_t endTick = 0);

// Writes a format 1 MIDI file at 120 bpm, one track per list, each with its
// own End of Track after its last message.
bool writeMidiTracks(const QString &path, const std::vector<std::vector<Message>> &tracks,
                     std::uint16_t division = 500);

// A media system on a hand-driven clock with the small SoundFont, and the
// events of its two devices counted as they arrive.
class ManualMedia {
public:
    explicit ManualMedia(const QString &soundFont = smallSoundFont);
    explicit ManualMedia(media::SoundFontSearch soundFonts);

    media::ManualClock clock;
    std::unique_ptr<media::MediaSystem> system;
    int sequencerDone = 0;
    int sequencerTicks = 0;
    int recorderDone = 0;
    int recorderTicks = 0;

    media::MediaDevice &sequencer() { return system->sequencer(); }
    media::MediaDevice &recorder() { return system->recorder(); }

    // Moves the clock on, lets the engine catch up and delivers its events.
    void advance(std::chrono::microseconds step);
    void advanceMs(std::int64_t ms) { advance(std::chrono::milliseconds(ms)); }
    // Delivers the events already sent without moving the clock.
    void deliver();
};

// What the window does with one file, on the hand-driven clock: record, open,
// play with Notify, let the file and one second more pass, save. True when the
// file played to its end and the save succeeded.
bool convertByHand(const QString &source, const QString &templateWav, const QString &result);
// The same with those SoundFonts.
bool convertByHand(const QString &source, const QString &templateWav, const QString &result,
                   const media::SoundFontSearch &soundFonts);

// On the real clock: runs the event loop until `device` raises Done or
// `limitMs` pass; true when Done came.
bool waitForDone(media::MediaDevice &device, int limitMs);
// Runs the event loop for `ms` milliseconds.
void pause(int ms);

// Waits for every job of `renderer` to end; their reports in job order.
std::vector<media::ResultRenderer::Report> reportsOf(media::ResultRenderer &renderer, std::size_t jobs);

} // namespace mediatest
