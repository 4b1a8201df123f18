#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace media {

// The kind of file a result is.
enum class Container { Wav, Flac, Ogg, Mp3 };

// The layout of a recording: what a template WAV file fixes for the recorder,
// and for the command line's results, the other sample types and files.
struct WavFormat {
    int channels = 2; // 1 or 2
    // 8 (unsigned), 16 or 24 (signed), or 32 (float); 0 for the lossy files,
    // which have no sample size of their own.
    int bitsPerSample = 16;
    int sampleRate = 44100; // frames per second
    Container container = Container::Wav;

    bool operator==(const WavFormat &) const = default;
};

struct WavFileInfo {
    WavFormat format;
    std::int64_t frames = 0;
};

// True for the layouts a recording can be saved in: 1 or 2 channels, 8 or 16 bits,
// a positive rate, WAV.
bool isRecordableFormat(const WavFormat &format);

// Why a result cannot be written in `format`, in French (for example "FLAC
// s'écrit en 16 ou 24 bits"), or empty when it can.
QString formatProblem(const WavFormat &format);

// The rates a result can have, in frames per second.
inline constexpr int lowestRate = 8000;
inline constexpr int highestRate = 192000;

// The extension of a result's file, without the dot: "wav", "flac", "ogg", "mp3".
QString extensionOf(Container container);

// Reads a template: a WAV file of 1 or 2 channels in 8-bit unsigned or 16-bit signed
// PCM. Any other file (missing, unreadable, not WAV, another sample type) gives nullopt.
std::optional<WavFileInfo> readWavTemplate(const QString &path);

// The format and length of a result as libsndfile reads it back: WAV (8 to 24
// bits, or 32-bit float), FLAC, Ogg Vorbis or MP3; nullopt for anything else.
std::optional<WavFileInfo> readResultInfo(const QString &path);

// Milliseconds covered by `frames` at `sampleRate`, rounded down.
std::int64_t framesToMs(std::int64_t frames, int sampleRate);

// Frames at rate `to` covering `frames` at rate `from`, rounded to nearest.
std::int64_t convertFrameCount(std::int64_t frames, int from, int to);

} // namespace media
