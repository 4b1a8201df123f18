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
