/*
 * Decides which layouts a result or a recording may have, reads layout and length from existing
 * sound files through libsndfile, and converts lengths between rates. Both readers follow one
 * path: open the file, close it at once, translate libsndfile's codes into a WavFormat, then let a
 * check from this same file accept or refuse it. A template has to pass isRecordableFormat(), a
 * finished result the wider formatProblem(). Nothing is kept between calls.
 */
#include "media/wav/wavformat.h"

#include "media/files/filename.h"

#include <sndfile.h>

namespace media {

// The rate has no other bound than zero: 4000 Hz passes here, while formatProblem() refuses it as
// below lowestRate.
bool isRecordableFormat(const WavFormat &format)
{
    return (format.channels == 1 || format.channels == 2) && (format.bitsPerSample == 8 || format.bitsPerSample == 16)
        && format.sampleRate > 0 && format.container == Container::Wav;
}

// The first problem found is the one told: channels and rate, common to every container, come
// before the sample size, which depends on it.
QString formatProblem(const WavFormat &format)
{
    if (format.channels != 1 && format.channels != 2)
        return QStringLiteral("un résultat a 1 ou 2 canaux");
    if (format.sampleRate < lowestRate || format.sampleRate > highestRate)
        return QStringLiteral("la fréquence d'un résultat va de %1 à %2 Hz").arg(lowestRate).arg(highestRate);
    switch (format.container) {
    case Container::Wav:
        if (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24
            && format.bitsPerSample != 32)
            return QStringLiteral("WAV s'écrit en 8, 16 ou 24 bits, ou en 32 bits flottants");
        return {};
    case Container::Flac:
        if (format.bitsPerSample != 16 && format.bitsPerSample != 24)
            return QStringLiteral("FLAC s'écrit en 16 ou 24 bits, sans nombres flottants");
        return {};
    case Container::Ogg:
    case Container::Mp3:
        // A lossy format has to carry 0 explicitly: one left at WavFormat's default of 16 bits is
        // refused.
        if (format.bitsPerSample != 0)
            return QStringLiteral("%1 n'a pas de taille d'échantillon à choisir : ni bits, ni nombres flottants")
                .arg(extensionOf(format.container).toUpper());
        // MPEG audio knows nine rates only.
        if (format.container == Container::Mp3) {
            for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
                if (format.sampleRate == rate)
                    return {};
            return QStringLiteral("MP3 ne s'écrit qu'à 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 ou "
                                  "48000 Hz");
        }
        return {};
    }
    return QStringLiteral("type de fichier inconnu");
}

QString extensionOf(Container container)
{
    switch (container) {
    case Container::Wav:
        return QStringLiteral("wav");
    case Container::Flac:
        return QStringLiteral("flac");
    case Container::Ogg:
        return QStringLiteral("ogg");
    case Container::Mp3:
        return QStringLiteral("mp3");
    }
    return {};
}

std::optional<WavFileInfo> readWavTemplate(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(pathBytes(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    // sf_open() has already filled `info`, a plain structure that outlives the handle; no sample
    // is read.
    sf_close(file);

    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)
        return std::nullopt;
    // Any other sample type leaves 0 bits, which isRecordableFormat() refuses: a 24-bit WAV ends
    // as nullopt.
    int bits = 0;
    if (subtype == SF_FORMAT_PCM_U8)
        bits = 8;
    else if (subtype == SF_FORMAT_PCM_16)
        bits = 16;
    // The container is left to its default, Wav, which the test above has established.
    const WavFormat format{info.channels, bits, info.samplerate};
    if (!isRecordableFormat(format))
        return std::nullopt;
    return WavFileInfo{format, static_cast<std::int64_t>(info.frames)};
}

std::optional<WavFileInfo> readResultInfo(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(pathBytes(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);

    // Zero bits is the right answer for the lossy containers and the mark of an unsupported sample
    // type for the others.
    WavFormat format{info.channels, 0, info.samplerate};
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        format.container = Container::Wav;
        break;
    case SF_FORMAT_FLAC:
        format.container = Container::Flac;
        break;
    case SF_FORMAT_OGG:
        format.container = Container::Ogg;
        break;
    case SF_FORMAT_MPEG:
        format.container = Container::Mp3;
        break;
    default:
        return std::nullopt;
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        format.bitsPerSample = 8;
        break;
    case SF_FORMAT_PCM_16:
        format.bitsPerSample = 16;
        break;
    case SF_FORMAT_PCM_24:
        format.bitsPerSample = 24;
        break;
    case SF_FORMAT_FLOAT:
        format.bitsPerSample = 32;
        break;
    // Still 0 bits: formatProblem() below accepts that for Ogg and MP3 and refuses it for WAV and
    // FLAC, so a WAV of 64-bit floats gives nullopt.
    default:
        break;
    }
    if (!formatProblem(format).isEmpty())
        return std::nullopt;
    return WavFileInfo{format, static_cast<std::int64_t>(info.frames)};
}

std::int64_t framesToMs(std::int64_t frames, int sampleRate)
{
    if (sampleRate <= 0)
        return 0;
    // Multiplied before dividing, to keep the milliseconds: 44099 frames at 44100 Hz give 999, not
    // 0.
    return frames * 1000 / sampleRate;
}

// Half the divisor is added so that the division rounds to nearest for counts of zero or more:
// 1000 frames from 44100 to 48000 Hz give (48000000 + 22050) / 44100 = 1088. `from` must not be
// zero unless `to` is too.
std::int64_t convertFrameCount(std::int64_t frames, int from, int to)
{
    if (from == to)
        return frames;
    // Integer arithmetic: an hour at 48 kHz times 48000 still fits in 64 bits.
    return (frames * to + from / 2) / from;
}

} // namespace media
