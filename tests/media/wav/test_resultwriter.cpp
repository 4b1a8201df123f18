#include "media/wav/levelmeter.h"
#include "media/wav/resultwriter.h"
#include "media/wav/wavspool.h"
#include "mounts.h"
#include "wavtestkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sndfile.h>
#include <utility>

using media::ResultWriter;
using media::WavFormat;

namespace {

constexpr int EngineRate = 44100;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two tones and some noise, louder than full scale here and there.
std::vector<float> music(std::size_t frames)
{
    std::vector<float> data(2 * frames);
    std::uint32_t noise = 7;
    for (std::size_t f = 0; f < frames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / 16777216.0 - 0.5) * 0.2;
        data[2 * f] = float(1.1 * std::sin(double(f) * 0.0627) + n);
        data[2 * f + 1] = float(0.3 * std::sin(double(f) * 0.0301) - n);
    }
    return data;
}

// A result written block by block as it is rendered has the bytes of the same
// sound recorded whole and saved: the command line's results and the window's
// are the same files, whatever the blocks.
TEST(ResultWriter, WritesTheBytesOfASavedRecording)
{
    const std::vector<float> sound = music(3 * EngineRate + 1001);
    const std::size_t frames = sound.size() / 2;
    QTemporaryDir dir;
    for (const WavFormat format : {WavFormat{1, 8, 11025}, WavFormat{2, 16, 22050}, WavFormat{1, 16, 32000},
                                   WavFormat{2, 16, 44100}, WavFormat{2, 8, 48000}}) {
        const QString name = QString("%1-%2-%3").arg(format.channels).arg(format.bitsPerSample).arg(format.sampleRate);
        auto spool = media::WavSpool::create(format, EngineRate);
        ASSERT_NE(spool, nullptr);
        spool->append(sound.data(), frames);
        ASSERT_TRUE(spool->save(dir.filePath(name + "-saved.wav"))) << name.toStdString();

        for (const std::size_t block : {std::size_t(256), std::size_t(40000)}) {
            const QString path = dir.filePath(name + QString("-%1.wav").arg(block));
            ResultWriter writer(path, format, EngineRate);
            ASSERT_FALSE(writer.failed());
            for (std::size_t at = 0; at < frames; at += block)
                ASSERT_TRUE(writer.appendStereo(sound.data() + 2 * at, std::min(block, frames - at)));
            EXPECT_FALSE(QFile::exists(path)) << "in place only once complete";
            ASSERT_TRUE(writer.finish());
            EXPECT_TRUE(contents(path) == contents(dir.filePath(name + "-saved.wav")))
                << name.toStdString() << " in blocks of " << block;
        }
    }
}

// The peak of the samples stored in a WAV file of 8 or 16 bits or of floats,
// in dB below full scale; NaN for the other sample types.
double storedPeakDbfs(const QString &path)
{
    const mediatest::Wav wav = mediatest::readWav(path);
    float peak = 0;
    switch (wav.subFormat) {
    case SF_FORMAT_PCM_U8: // widened to 16 bits
    case SF_FORMAT_PCM_16:
        for (const short s : wav.samples)
            peak = std::max(peak, std::abs(float(s)) / 32768);
        break;
    case SF_FORMAT_FLOAT:
        for (const float v : wav.floats)
            peak = std::max(peak, std::abs(v));
        break;
    default:
        return NAN;
    }
    return peak > 0 ? 20 * std::log10(double(peak)) : -INFINITY;
}

// The peak is measured on what is written, after rounding to the format's
// bits: a sound that rounds to nothing has no peak, one that reaches the
// lowest sample is full scale; floats are written as they come, beyond full
// scale too. Resampled or not, in blocks of any size.
TEST(ResultWriter, MeasuresThePeakOfTheSamplesWritten)
{
    const struct {
        const char *name;
        WavFormat format;
        float amplitude; // of a sine, in full scale
        double peakDbfs; // expected
    } cases[] = {
        {"16 bits, rounds to zero", {2, 16, 44100}, 0.49f / 32768, -INFINITY},
        {"16 bits, one step", {2, 16, 44100}, 1.4f / 32768, 20 * std::log10(1.0 / 32768)},
        {"16 bits, half", {1, 16, 44100}, 0.5f, 20 * std::log10(16384.0 / 32768)},
        {"16 bits, clipped low", {2, 16, 44100}, 1.5f, 0},
        {"8 bits, rounds to zero", {1, 8, 44100}, 0.49f / 128, -INFINITY},
        {"8 bits, three steps", {2, 8, 44100}, 3.2f / 128, 20 * std::log10(3.0 / 128)},
        {"24 bits, clipped low", {2, 24, 44100}, 1.5f, 0},
        {"resampled, 16 bits", {2, 16, 22050}, 0.25f, NAN}, // as read back
        {"resampled, 8 bits", {1, 8, 11025}, 0.7f, NAN},
        {"floats, beyond full scale", {2, 32, 44100}, 1.5f, NAN},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> sound(2 * 30000);
        for (std::size_t f = 0; f < sound.size() / 2; ++f)
            sound[2 * f] = sound[2 * f + 1] = c.amplitude * float(std::sin(double(f) * 0.05));
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".wav");
        ResultWriter writer(path, c.format, EngineRate);
        for (std::size_t at = 0; at < sound.size() / 2; at += 777)
            ASSERT_TRUE(writer.appendStereo(sound.data() + 2 * at, std::min<std::size_t>(777, sound.size() / 2 - at)));
        ASSERT_TRUE(writer.finish());
        const double readBack = storedPeakDbfs(path);
        if (std::isinf(readBack)) {
            EXPECT_EQ(writer.peakDbfs(), readBack);
        } else if (!std::isnan(readBack)) {
            EXPECT_NEAR(writer.peakDbfs(), readBack, 1e-9);
        }
        if (!std::isnan(c.peakDbfs)) {
            EXPECT_DOUBLE_EQ(writer.peakDbfs(), c.peakDbfs);
        }
        EXPECT_EQ(writer.writtenFrames(), media::convertFrameCount(30000, EngineRate, c.format.sampleRate));
    }
}

// Every file the command line can write: read back with its type, sample
// type, rate and length; the sound where it should be (the lossless ones to
// their last step, the lossy ones roughly); and the same bytes when written
// again, so that results stay reproducible whatever the file.
TEST(ResultWriter, WritesEachFileReproducibly)
{
    using media::Container;
    const struct {
        const char *name;
        WavFormat format;
        int sndfileFormat;
        double tolerance; // largest difference from the clipped sound, at full scale 1
    } cases[] = {
        {"wav24", {2, 24, 48000, Container::Wav}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1e-3},
        {"wav24same", {2, 24, 44100, Container::Wav}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0 / 8388608},
        {"float", {2, 32, 44100, Container::Wav}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {"float96k", {1, 32, 96000, Container::Wav}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1e-3},
        {"flac16", {2, 16, 44100, Container::Flac}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32768},
        {"flac24", {1, 24, 8000, Container::Flac}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2e-3},
        {"ogg", {2, 0, 44100, Container::Ogg}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.4},
        {"mp3", {2, 0, 44100, Container::Mp3}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.4},
    };
    const std::size_t frames = EngineRate;
    std::vector<float> sound = music(frames);
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(media::formatProblem(c.format).isEmpty()) << media::formatProblem(c.format).toStdString();
        QByteArray written[2];
        for (QByteArray &bytes : written) {
            const QString path = dir.filePath(QString(c.name) + "." + media::extensionOf(c.format.container));
            ResultWriter writer(path, c.format, EngineRate);
            ASSERT_TRUE(writer.appendStereo(sound.data(), frames));
            ASSERT_TRUE(writer.finish());
            bytes = contents(path);
        }
        EXPECT_TRUE(written[0] == written[1]) << "not the same bytes twice";

        SF_INFO info{};
        const QString path = dir.filePath(QString(c.name) + "." + media::extensionOf(c.format.container));
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, c.sndfileFormat);
        EXPECT_EQ(info.channels, c.format.channels);
        EXPECT_EQ(info.samplerate, c.format.sampleRate);
        const std::int64_t expected = media::convertFrameCount(std::int64_t(frames), EngineRate, c.format.sampleRate);
        std::vector<float> back(std::size_t(expected + 4096) * std::size_t(info.channels));
        const sf_count_t read = sf_readf_float(file, back.data(), expected + 4096);
        sf_close(file);
        // The lossy decoders may add their own padding.
        if (c.format.container == Container::Ogg || c.format.container == Container::Mp3)
            EXPECT_NEAR(double(read), double(expected), 2048);
        else
            EXPECT_EQ(read, expected);
        if (c.format.sampleRate == EngineRate && c.format.channels == 2) {
            double worst = 0;
            // Away from the edges, where the lossy encoders fade in and out.
            for (std::size_t i = 8192; i + 8192 < 2 * frames && i < std::size_t(2 * read); ++i) {
                const double wanted = c.format.bitsPerSample == 32 ? sound[i] : std::clamp(sound[i], -1.0f, 1.0f);
                worst = std::max(worst, std::abs(double(back[i]) - wanted));
            }
            EXPECT_LE(worst, c.tolerance);
        }
    }
}

// A level measured through a writer that keeps nothing gives one gain; the
// result written again with it has its peak there, nothing clipped, for every
// sample type. Without the gain, the samples beyond full scale are counted.
TEST(ResultWriter, WritesWithTheGainItsLevelGives)
{
    const std::vector<float> sound = music(EngineRate); // up to 1.2 of full scale
    QTemporaryDir dir;
    for (const WavFormat format : {WavFormat{2, 16, 44100}, WavFormat{2, 24, 48000}, WavFormat{2, 32, 22050}}) {
        SCOPED_TRACE(format.bitsPerSample);
        media::LevelMeter meter(format.channels, format.sampleRate);
        media::DiscardedFile nowhere;
        ResultWriter measuring(nowhere, {format.channels, 32, format.sampleRate}, EngineRate);
        measuring.setMeter(&meter);
        ASSERT_TRUE(measuring.appendStereo(sound.data(), EngineRate));
        ASSERT_TRUE(measuring.finish());
        EXPECT_GT(meter.peak(), 1.0);

        const QString path = dir.filePath("normalized.wav");
        ResultWriter plain(dir.filePath("plain.wav"), format, EngineRate);
        ASSERT_TRUE(plain.appendStereo(sound.data(), EngineRate));
        ASSERT_TRUE(plain.finish());
        EXPECT_EQ(plain.clippedSamples() > 0, format.bitsPerSample != 32);

        const media::Gain gain = media::normalizationGain({media::Normalization::Kind::Peak, -1}, meter.levels());
        ResultWriter writer(path, format, EngineRate);
        writer.setGain(float(gain.factor));
        ASSERT_TRUE(writer.appendStereo(sound.data(), EngineRate));
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(writer.clippedSamples(), 0);
        const mediatest::Wav back = mediatest::readWav(path);
        ASSERT_TRUE(back.ok);
        float peak = 0;
        for (float v : back.floats)
            peak = std::max(peak, std::abs(v));
        EXPECT_NEAR(media::toDbfs(peak), -1.0, 0.01);
    }
}

// The largest magnitude of a file as libsndfile decodes it, and how many of
// its samples pass full scale.
std::pair<double, std::int64_t> decodedPeak(const QString &path)
{
    const mediatest::Wav back = mediatest::readWav(path);
    EXPECT_TRUE(back.ok) << path.toStdString();
    double peak = 0;
    std::int64_t beyond = 0;
    for (const float v : back.floats) {
        peak = std::max(peak, double(std::abs(v)));
        beyond += std::abs(v) > 1.0f;
    }
    return {peak, beyond};
}

// A lossy file's decoder rebuilds the wave between the samples and adds the
// coding's error: a square wave whose samples stay within full scale comes
// back beyond it. The writer tells the peak and the clipping of what the
// decoder gives back, not of what the encoder was given.
TEST(ResultWriter, ALossyFileTellsThePeakItsDecoderGivesBack)
{
    std::vector<float> square(2 * std::size_t(EngineRate));
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 2) % 100 < 50 ? 1.0f : -1.0f; // 441 Hz, every sample at full scale
    QTemporaryDir dir;
    for (const media::Container container : {media::Container::Ogg, media::Container::Mp3}) {
        const QString path = dir.filePath("square." + media::extensionOf(container));
        SCOPED_TRACE(path.toStdString());
        ResultWriter writer(path, {2, 0, 44100, container}, EngineRate);
        ASSERT_TRUE(writer.appendStereo(square.data(), std::size_t(EngineRate)));
        ASSERT_TRUE(writer.finish());
        const auto [peak, beyond] = decodedPeak(path);
        ASSERT_GT(peak, 1.0);
        EXPECT_NEAR(writer.peakDbfs(), media::toDbfs(peak), 1e-6);
        EXPECT_EQ(writer.clippedSamples(), beyond);
    }
}

// Normalised to a 0 dBFS peak, a lossy file keeps its decoder's headroom: it
// comes back within full scale, lowered by that headroom from the target.
TEST(ResultWriter, ALossyFileNormalisedKeepsItsDecodersHeadroom)
{
    const std::vector<float> sound = music(3 * EngineRate); // up to 1.2 of full scale
    QTemporaryDir dir;
    for (const media::Container container : {media::Container::Ogg, media::Container::Mp3}) {
        for (const int channels : {1, 2}) {
            const WavFormat format{channels, 0, 44100, container};
            const QString path = dir.filePath(QString("music%1.").arg(channels) + media::extensionOf(container));
            SCOPED_TRACE(path.toStdString());
            media::LevelMeter meter(channels, format.sampleRate);
            media::DiscardedFile nowhere;
            ResultWriter measuring(nowhere, media::measuringFormat(format), EngineRate);
            measuring.setMeter(&meter);
            ASSERT_TRUE(measuring.appendStereo(sound.data(), sound.size() / 2));
            ASSERT_TRUE(measuring.finish());
            const media::Levels levels = meter.levels();
            const media::Gain wanted = media::normalizationGain({media::Normalization::Kind::Peak, 0}, levels);
            const float gain = media::unclippedGain(format, wanted.factor, levels.peak, levels.truePeak);
            EXPECT_NEAR(media::toDbfs(gain * std::max(levels.peak, levels.truePeak)),
                        -media::lossyHeadroomDb(container), 1e-4);

            ResultWriter writer(path, format, EngineRate);
            writer.setGain(gain);
            ASSERT_TRUE(writer.appendStereo(sound.data(), sound.size() / 2));
            ASSERT_TRUE(writer.finish());
            const auto [peak, beyond] = decodedPeak(path);
            EXPECT_LE(peak, 1.0);
            EXPECT_EQ(beyond, 0);
            EXPECT_EQ(writer.clippedSamples(), 0);
            EXPECT_NEAR(writer.peakDbfs(), media::toDbfs(peak), 1e-6);
        }
    }
}

// The combinations that cannot be written are told, in French.
TEST(ResultWriter, RefusesWhatCannotBeWritten)
{
    using media::Container;
    for (const WavFormat format : {WavFormat{1, 8, 44100, Container::Flac}, WavFormat{2, 32, 44100, Container::Flac},
                                   WavFormat{2, 32, 44100, Container::Mp3}, WavFormat{2, 16, 44100, Container::Ogg},
                                   WavFormat{2, 0, 96000, Container::Mp3}, WavFormat{2, 16, 7999, Container::Wav},
                                   WavFormat{2, 16, 192001, Container::Wav}, WavFormat{3, 16, 44100, Container::Wav},
                                   WavFormat{2, 12, 44100, Container::Wav}}) {
        SCOPED_TRACE(testing::Message() << format.channels << " " << format.bitsPerSample << " " << format.sampleRate
                                        << " " << int(format.container));
        EXPECT_FALSE(media::formatProblem(format).isEmpty());
        QTemporaryDir dir;
        ResultWriter writer(dir.filePath("result"), format, EngineRate);
        EXPECT_TRUE(writer.failed());
        EXPECT_TRUE(mediatest::entries(dir.path()).isEmpty());
    }
    EXPECT_TRUE(media::formatProblem({2, 16, 192000, Container::Wav}).isEmpty());
    EXPECT_TRUE(media::formatProblem({1, 8, 8000, Container::Wav}).isEmpty());
}

// A result that cannot be written tells why, as errno did, and in which folder,
// and leaves nothing behind.
TEST(ResultWriter, AFailureTellsItsErrnoAndFolder)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("read-only");
    const QString full = dir.filePath("full");
    ASSERT_TRUE(QDir(dir.path()).mkdir("read-only"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("full"));
    const auto readOnlyMount = testsupport::ScopedMount::readOnly(readOnly);
    ASSERT_TRUE(readOnlyMount.ok()) << readOnlyMount.error().toStdString();
    const auto fullMount = testsupport::ScopedMount::tmpfs(full, 64 * 1024);
    ASSERT_TRUE(fullMount.ok()) << fullMount.error().toStdString();

    const std::vector<float> second = music(EngineRate);
    const struct {
        QString folder;
        int error;
    } cases[] = {
        {dir.filePath("missing"), ENOENT},
        {readOnly, EROFS},
        {full, ENOSPC},
    };
    for (const auto &c : cases) {
        ResultWriter writer(QDir(c.folder).filePath("result.wav"), {2, 16, 44100}, EngineRate);
        bool written = !writer.failed();
        // A second of 44100 Hz stereo 16 bits is more than the full folder holds.
        for (int i = 0; written && i < 2; ++i)
            written = writer.appendStereo(second.data(), EngineRate);
        EXPECT_FALSE(written && writer.finish()) << c.folder.toStdString();
        EXPECT_TRUE(writer.failed());
        EXPECT_EQ(writer.error(), std::error_code(c.error, std::generic_category())) << c.folder.toStdString();
        EXPECT_EQ(writer.folder(), c.folder);
        EXPECT_FALSE(writer.appendStereo(second.data(), 1)) << "nothing more after a failure";
    }
    EXPECT_TRUE(mediatest::entries(full).isEmpty());
}

} // namespace
