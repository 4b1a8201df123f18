#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace media {

class SoundInput;
class WavSpool;

// What the user-interface thread may read of a sound-card recording while the
// engine thread records it.
struct CardStatus {
    // The sequencer has ended and the input has not yet brought back all that
    // was played: a save now would cut the end of the music.
    std::atomic<bool> tailPending{false};
    // Stretches of the result where the input delivered nothing (a stall, a
    // lost device, an overrun), filled with silence.
    std::atomic<int> gaps{0};
    // From a frame sent to the output to its return through the input; -1
    // until measured.
    std::atomic<std::int64_t> roundTripFrames{-1};
    // The synthesiser played sound and nothing of it came back through the
    // input: the recording is silent.
    std::atomic<bool> silent{false};
};

// A recording of the sound card's input, cut as a result of the synthesiser is:
// from the file's time zero to half a second after its end. The input comes
// back later than the engine played it, by the sound path's round trip; that is
// measured on each recording, from the first sound sent to the output to its
// return through the input, and the cut is shifted by it. The recording is
// continuous on the engine's time: where the input delivers nothing, silence of
// the same length goes in and is counted as a gap.
//
// Engine thread only, but for the status.
class CardRecording {
public:
    // Recording into `spool` from engine frame `frame` on.
    CardRecording(WavSpool &spool, SoundInput &input, CardStatus &status, std::int64_t frame);

    // The sequencer starts playing at engine frame `frame`.
    void playStarted(std::int64_t frame);
    // After the engine's block of `frames` frames from `blockStart`: `played`
    // is what went to the output (nullptr when nothing did), `endFrame` where
    // the file's length ended in it, or -1.
    void block(std::int64_t blockStart, int frames, const float *played, int endFrame);

private:
    struct Range {
        std::int64_t begin;
        std::int64_t end;
    };

    void takeInput(std::int64_t now);
    void append(const float *interleavedStereo, std::size_t frames);
    void fillTo(std::int64_t frame);
    void appendSilence(std::int64_t frames);
    void settleCut(std::int64_t now);
    void countGaps();

    WavSpool &m_spool;
    SoundInput &m_input;
    CardStatus &m_status;
    const std::int64_t m_origin; // engine frame of the recording's first frame
    std::int64_t m_appended = 0; // frames of the recording, input and silence
    bool m_delivered = false; // the input has delivered something
    std::uint64_t m_overrunSeen = 0;
    std::int64_t m_playFrame = -1; // engine frames
    std::int64_t m_endFrame = -1;
    std::int64_t m_outputOnset = -1;
    std::int64_t m_scanFrom = -1; // recording frames from here on may hold that onset's return
    std::int64_t m_inputOnset = -1;
    std::int64_t m_start = -1; // the result, in recording frames
    std::int64_t m_end = -1;
    bool m_startLost = false; // the input started after the result's start
    std::array<Range, 32> m_silences{}; // the last one grows once it is full
    std::size_t m_silenceCount = 0;
    std::vector<float> m_buffer;
};

} // namespace media
