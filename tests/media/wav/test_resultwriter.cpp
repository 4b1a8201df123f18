#include "media/wav/resultwriter.h"
#include "media/wav/wavspool.h"
#include "mounts.h"
#include "wavtestkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <sndfile.h>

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

// The largest magnitude of the samples stored in a WAV file, in steps of its
// own bits.
int storedPeak(const QString &path)
{
    const mediatest::Wav wav = mediatest::readWav(path);
    int peak = 0;
    for (const short s : wav.samples)
        peak = std::max(peak, std::abs(int(s)));
    return wav.subFormat == SF_FORMAT_PCM_U8 ? peak / 256 : peak;
}

// The peak is measured on what is written, after rounding to the format's
// bits: a sound that rounds to nothing has no peak, one that reaches the
// lowest sample is full scale. Resampled or not, in blocks of any size.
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
        {"resampled, 16 bits", {2, 16, 22050}, 0.25f, NAN}, // as read back
        {"resampled, 8 bits", {1, 8, 11025}, 0.7f, NAN},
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
        const int stored = storedPeak(path);
        const double fullScale = c.format.bitsPerSample == 8 ? 128 : 32768;
        const double readBack = stored > 0 ? 20 * std::log10(stored / fullScale) : -INFINITY;
        EXPECT_DOUBLE_EQ(writer.peakDbfs(), readBack) << "stored peak " << stored;
        if (!std::isnan(c.peakDbfs)) {
            EXPECT_DOUBLE_EQ(writer.peakDbfs(), c.peakDbfs);
        }
        EXPECT_EQ(writer.frames(), media::convertFrameCount(30000, EngineRate, c.format.sampleRate));
    }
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
