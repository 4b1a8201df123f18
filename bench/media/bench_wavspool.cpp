// Memory, room and save time of a long recording: an hour of engine output
// (44100 Hz stereo float) fed to the spool as fast as it takes it, kept in the
// result's folder and saved at 48 kHz stereo 16 bits. Beside it, libsndfile alone writing the same hour from memory,
// already at 48 kHz, and syncing it to the disk: the floor a save cannot beat.
//
//   bench_wavspool [minutes]   (60 by default)

#include "media/wav/wavspool.h"
#include "proc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sndfile.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace {

constexpr int EngineRate = 44100;
constexpr int TargetRate = 48000;
// Frames per append. A second of 44100 frames makes 86 full blocks and a last one of 68.
constexpr std::size_t Block = 512;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<float> oneSecondOfSine(int rate)
{
    std::vector<float> data(2 * std::size_t(rate));
    for (int f = 0; f < rate; ++f) {
        // 441 Hz completes whole cycles in one second at both rates used here, so the same buffer
        // can be repeated end to end without a jump at the joins. At 44100 Hz a cycle is exactly
        // 100 frames.
        const auto v = float(0.5 * std::sin(2 * std::numbers::pi * 441.0 * f / rate));
        data[2 * std::size_t(f)] = v;
        data[2 * std::size_t(f) + 1] = -v;
    }
    return data;
}

// libsndfile writing `seconds` of 48 kHz stereo 16 bits straight from memory.
double plainWriteSeconds(const QString &path, long seconds)
{
    // Built before the clock starts, so that computing the sine is not counted as writing.
    const std::vector<float> second = oneSecondOfSine(TargetRate);
    SF_INFO info{};
    info.samplerate = TargetRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const auto start = std::chrono::steady_clock::now();
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return -1;
    for (long s = 0; s < seconds; ++s)
        sf_writef_float(file, second.data(), TargetRate);
    // Closing comes before the sync: it writes out the header's final sizes and whatever
    // libsndfile still holds, which an earlier fsync would miss.
    sf_close(file);
    // The spool's save syncs its result to the disk before renaming it; so does this.
    QFile written(path);
    // ReadWrite keeps the contents, where WriteOnly alone would truncate the file just written.
    // fsync works on the file, so a new descriptor also flushes what the closed one wrote.
    if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
        return -1;
    return secondsSince(start);
}

// Free bytes of the file system that holds `folder`.
double freeBytes(const QString &folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return 0;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return double(fs.f_bavail) * double(fs.f_frsize);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atol gives 0 for text that is not a number, which the next test turns into the usage
    // message.
    const long minutes = argc > 1 ? std::atol(argv[1]) : 60;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: bench_wavspool [minutes]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    const std::vector<float> second = oneSecondOfSine(EngineRate);
    const long rssStart = testsupport::residentKb();
    // Read before the spool exists, so that the later difference includes all it takes. The figure
    // covers the whole file system: other writes there during the feed count too.
    const double freeAtStart = freeBytes(dir.path());
    auto spool = media::WavSpool::create({2, 16, TargetRate}, EngineRate, dir.path());
    if (!spool) {
        std::fprintf(stderr, "cannot create the spool\n");
        return 1;
    }

    long rssPeak = 0;
    const auto feedStart = std::chrono::steady_clock::now();
    for (long s = 0; s < minutes * 60; ++s) {
        for (std::size_t at = 0; at < std::size_t(EngineRate); at += Block)
            spool->append(second.data() + 2 * at, std::min(Block, std::size_t(EngineRate) - at));
        // One reading per ten seconds of audio, 360 for an hour, keeps the measuring itself a
        // small part of the feed time.
        if (s % 10 == 0)
            rssPeak = std::max(rssPeak, testsupport::residentKb());
    }
    const double feedSeconds = secondsSince(feedStart);
    const long rssAfterFeed = testsupport::residentKb();
    // Taken before the save, while the folder holds the recording but no result yet.
    const double spoolBytes = freeAtStart - freeBytes(dir.path());
    // Covers the seconds fed since the last reading in the loop.
    rssPeak = std::max(rssPeak, rssAfterFeed);

    const QString result = dir.filePath("hour.wav");
    const auto saveStart = std::chrono::steady_clock::now();
    const double saveCpuStart = testsupport::cpuSeconds();
    const bool saved = spool->save(result);
    const double saveSeconds = secondsSince(saveStart);
    const double saveCpuSeconds = testsupport::cpuSeconds() - saveCpuStart;
    const long rssAfterSave = testsupport::residentKb();
    // The size must be read before the file is removed; it is 0 if the save left no file.
    const qint64 resultBytes = QFileInfo(result).size();
    // The result and the spool both go before the plain write, which needs room of its own: an
    // hour at 48 kHz stereo 16 bits is about 659 MB.
    QFile::remove(result);
    spool.reset();

    const double plainSeconds = plainWriteSeconds(dir.filePath("plain.wav"), minutes * 60);
    const qint64 plainBytes = QFileInfo(dir.filePath("plain.wav")).size();

    const double audioSeconds = double(minutes) * 60;
    std::printf("recording of %ld min, engine %d Hz stereo float -> %d Hz stereo 16 bits\n", minutes, EngineRate,
                TargetRate);
    std::printf("%-44s %12s %12s\n", "", "WavSpool", "plain write");
    std::printf("%-44s %12.1f %12s\n", "feed time (s)", feedSeconds, "-");
    std::printf("%-44s %12.0f %12s\n", "feed speed (x real time)", audioSeconds / feedSeconds, "-");
    std::printf("%-44s %12.1f %12s\n", "resident memory growth while feeding (MB)", double(rssPeak - rssStart) / 1024,
                "-");
    std::printf("%-44s %12.1f %12s\n", "resident memory growth after save (MB)", double(rssAfterSave - rssStart) / 1024,
                "-");
    // Computed, not measured: 3600 s of 44100 stereo float frames, 8 bytes each, come to about
    // 1211 MB.
    std::printf("%-44s %12.1f %12s\n", "in-memory float recording would hold (MB)",
                audioSeconds * EngineRate * 2 * sizeof(float) / (1024 * 1024), "-");
    std::printf("%-44s %12.1f %12s\n", "room the recording takes before its save (MB)", spoolBytes / (1024 * 1024),
                "-");
    std::printf("%-44s %12.2f %12.2f\n", "save / write+sync time (s)", saveSeconds, plainSeconds);
    std::printf("%-44s %12.2f %12s\n", "save processor time (s)", saveCpuSeconds, "-");
    std::printf("%-44s %12.1f %12.1f\n", "result size (MB)", double(resultBytes) / (1024 * 1024),
                double(plainBytes) / (1024 * 1024));
    std::printf("%-44s %12s\n", "save succeeded", saved ? "yes" : "NO");
    // The exit status follows the spool's save alone; the plain write does not affect it.
    return saved ? 0 : 1;
}
