#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace media {

// The layout of a recording: what a template WAV file fixes for the recorder.
struct WavFormat {
    int channels = 2; // 1 or 2
    int bitsPerSample = 16; // 8 (unsigned) or 16 (signed)
    int sampleRate = 44100; // frames per second

    bool operator==(const WavFormat &) const = default;
};

struct WavFileInfo {
    WavFormat format;
    std::int64_t frames = 0;
};

// True for the layouts a recording can be saved in: 1 or 2 channels, 8 or 16 bits,
// a positive rate.
bool isRecordableFormat(const WavFormat &format);

// Reads a template: a WAV file of 1 or 2 channels in 8-bit unsigned or 16-bit signed
// PCM. Any other file (missing, unreadable, not WAV, another sample type) gives nullopt.
std::optional<WavFileInfo> readWavTemplate(const QString &path);

// Milliseconds covered by `frames` at `sampleRate`, rounded down.
std::int64_t framesToMs(std::int64_t frames, int sampleRate);

// Frames at rate `to` covering `frames` at rate `from`, rounded to nearest.
std::int64_t convertFrameCount(std::int64_t frames, int from, int to);

} // namespace media
