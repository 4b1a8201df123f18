#include "media/wav/wavformat.h"

#include "media/files/filename.h"

#include <sndfile.h>

namespace media {

bool isRecordableFormat(const WavFormat &format)
{
    return (format.channels == 1 || format.channels == 2) && (format.bitsPerSample == 8 || format.bitsPerSample == 16)
        && format.sampleRate > 0;
}

std::optional<WavFileInfo> readWavTemplate(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(pathBytes(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);

    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)
        return std::nullopt;
    int bits = 0;
    if (subtype == SF_FORMAT_PCM_U8)
        bits = 8;
    else if (subtype == SF_FORMAT_PCM_16)
        bits = 16;
    const WavFormat format{info.channels, bits, info.samplerate};
    if (!isRecordableFormat(format))
        return std::nullopt;
    return WavFileInfo{format, static_cast<std::int64_t>(info.frames)};
}

std::int64_t framesToMs(std::int64_t frames, int sampleRate)
{
    if (sampleRate <= 0)
        return 0;
    return frames * 1000 / sampleRate;
}

std::int64_t convertFrameCount(std::int64_t frames, int from, int to)
{
    if (from == to)
        return frames;
    // Integer arithmetic: an hour at 48 kHz times 48000 still fits in 64 bits.
    return (frames * to + from / 2) / from;
}

} // namespace media
