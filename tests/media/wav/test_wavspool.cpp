#include "failingsavefile.h"
#include "media/wav/wavspool.h"
#include "mounts.h"
#include "proc.h"
#include "wavtestkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using media::WavFormat;
using media::WavSpool;

namespace {

constexpr int EngineRate = 44100;

// Feeds `data` (interleaved stereo) to the spool in blocks the size an engine uses.
void appendInBlocks(WavSpool &spool, const std::vector<float> &data, std::size_t block = 512)
{
    const std::size_t frames = data.size() / 2;
    for (std::size_t at = 0; at < frames; at += block)
        spool.append(data.data() + 2 * at, std::min(block, frames - at));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The data bytes of a WAV file as stored, whatever the sample type.
std::vector<unsigned char> rawData(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<unsigned char> bytes(std::size_t(info.frames * info.channels * 2));
    bytes.resize(std::size_t(sf_read_raw(file, bytes.data(), sf_count_t(bytes.size()))));
    sf_close(file);
    return bytes;
}

TEST(WavSpool, RefusesFormatsItCannotSave)
{
    EXPECT_EQ(WavSpool::create({3, 16, 44100}, EngineRate), nullptr);
    EXPECT_EQ(WavSpool::create({2, 24, 44100}, EngineRate), nullptr);
    EXPECT_EQ(WavSpool::create({2, 16, 0}, EngineRate), nullptr);
    EXPECT_EQ(WavSpool::create({2, 16, 44100}, 0), nullptr);
    EXPECT_NE(WavSpool::create({1, 8, 11025}, EngineRate), nullptr);
}

struct RoundTripCase {
    int channels;
    int bits;
    int rate;
};

class WavSpoolRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// A sine of 0.6 on the left and 0.2 on the right, recorded for a little over a
// second, comes back in the target format with the right length, at the right
// frequency, phase and amplitude (0.4 in mono: the average of the two sides).
TEST_P(WavSpoolRoundTrip, SavesTargetFormatLengthAndSound)
{
    const RoundTripCase c = GetParam();
    const std::int64_t engineFrames = EngineRate + 1237;
    const double frequency = 1000;
    auto spool = WavSpool::create({c.channels, c.bits, c.rate}, EngineRate);
    ASSERT_NE(spool, nullptr);
    appendInBlocks(*spool, mediatest::stereoSine(engineFrames, EngineRate, frequency, 0.6, 0.2), 333);
    EXPECT_EQ(spool->recordedFrames(), engineFrames);

    QTemporaryDir dir;
    const QString path = dir.filePath("result.wav");
    ASSERT_TRUE(spool->save(path));

    const mediatest::Wav saved = mediatest::readWav(path);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.format, SF_FORMAT_WAV | (c.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16));
    EXPECT_EQ(saved.channels, c.channels);
    EXPECT_EQ(saved.rate, c.rate);
    const std::int64_t expectedFrames =
        c.rate == EngineRate ? engineFrames : std::llround(double(engineFrames) * c.rate / EngineRate);
    EXPECT_EQ(saved.frames, expectedFrames);
    EXPECT_EQ(spool->targetFrames(), expectedFrames);

    // 8 bits: half a step of 1/128; 16 bits: the resampler's error dominates.
    const double tolerance = c.bits == 8 ? 0.0045 : (c.rate == EngineRate ? 2.0 / 32768 : 0.001);
    const std::int64_t edge = c.rate / 50;
    if (c.channels == 2) {
        EXPECT_LT(mediatest::sineError(saved.floats, 2, 0, c.rate, frequency, 0.6, edge, saved.frames - edge),
                  tolerance);
        EXPECT_LT(mediatest::sineError(saved.floats, 2, 1, c.rate, frequency, 0.2, edge, saved.frames - edge),
                  tolerance);
    } else {
        EXPECT_LT(mediatest::sineError(saved.floats, 1, 0, c.rate, frequency, 0.4, edge, saved.frames - edge),
                  tolerance);
    }
    // No delay or loss at the edges either: the first and last frames follow the sine too.
    EXPECT_LT(mediatest::sineError(saved.floats, c.channels, 0, c.rate, frequency, c.channels == 2 ? 0.6 : 0.4, 0,
                                   saved.frames),
              0.05);
}

std::vector<RoundTripCase> allTargetFormats()
{
    std::vector<RoundTripCase> cases;
    for (int channels : {1, 2})
        for (int bits : {8, 16})
            for (int rate : {11025, 22050, 32000, 44100, 48000})
                cases.push_back({channels, bits, rate});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachTarget, WavSpoolRoundTrip, ::testing::ValuesIn(allTargetFormats()), [](const auto &info) {
    return std::string(info.param.channels == 1 ? "mono" : "stereo") + "_" + std::to_string(info.param.bits) + "bit_"
        + std::to_string(info.param.rate);
});

// Values as the engine may produce them, up to and beyond full scale, and just
// either side of half a step of 16 and of 8 bits.
const std::vector<float> Levels = {0.0f,       0.5f,       -0.5f,          1.0f,           -1.0f,
                                   1.5f,       -3.0f,      100.4f / 32768, 100.6f / 32768, -100.6f / 32768,
                                   0.4f / 128, 0.6f / 128, -0.6f / 128};

std::vector<float> levelsOnBothSides()
{
    std::vector<float> data;
    for (float v : Levels) {
        data.push_back(v);
        data.push_back(v);
    }
    return data;
}

TEST(WavSpoolSamples, SixteenBitsRoundToNearestAndClipAtFullScale)
{
    auto spool = WavSpool::create({2, 16, EngineRate}, EngineRate);
    ASSERT_NE(spool, nullptr);
    appendInBlocks(*spool, levelsOnBothSides());
    QTemporaryDir dir;
    ASSERT_TRUE(spool->save(dir.filePath("levels.wav")));
    const mediatest::Wav saved = mediatest::readWav(dir.filePath("levels.wav"));
    ASSERT_TRUE(saved.ok);
    const std::vector<short> expected = {0,   16384, -16384, 32767, -32768, 32767, -32768,
                                         100, 101,   -101,   102,   154,    -154};
    ASSERT_EQ(saved.frames, std::int64_t(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(saved.samples[2 * i], expected[i]) << "level " << Levels[i];
        EXPECT_EQ(saved.samples[2 * i + 1], expected[i]) << "level " << Levels[i];
    }
}

TEST(WavSpoolSamples, EightBitsAreUnsignedAround128)
{
    auto spool = WavSpool::create({1, 8, EngineRate}, EngineRate);
    ASSERT_NE(spool, nullptr);
    appendInBlocks(*spool, levelsOnBothSides());
    QTemporaryDir dir;
    ASSERT_TRUE(spool->save(dir.filePath("levels.wav")));
    const std::vector<unsigned char> expected = {128, 192, 64, 255, 0, 255, 0, 128, 128, 128, 128, 129, 127};
    EXPECT_EQ(rawData(dir.filePath("levels.wav")), expected);
}

TEST(WavSpoolSamples, MonoIsTheAverageOfBothSides)
{
    const std::vector<float> pairs = {0.5f, -0.25f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, 0.75f, 0.0f};
    auto spool = WavSpool::create({1, 16, EngineRate}, EngineRate);
    ASSERT_NE(spool, nullptr);
    appendInBlocks(*spool, pairs);
    QTemporaryDir dir;
    ASSERT_TRUE(spool->save(dir.filePath("mono.wav")));
    const mediatest::Wav saved = mediatest::readWav(dir.filePath("mono.wav"));
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.samples, (std::vector<short>{4096, 32767, 0, -32768, 12288}));
}

TEST(WavSpoolSave, ReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("result.wav");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(500000, 'x'));
    old.close();

    auto spool = WavSpool::create({2, 16, 22050}, EngineRate);
    ASSERT_NE(spool, nullptr);
    appendInBlocks(*spool, mediatest::stereoSine(4410, EngineRate, 440, 0.5, 0.5));
    ASSERT_TRUE(spool->save(path));
    const mediatest::Wav saved = mediatest::readWav(path);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.frames, 2205);
    EXPECT_EQ(mediatest::entries(dir.path()), QStringList{"result.wav"});
}

TEST(WavSpoolSave, NothingRecordedWritesNothing)
{
    QTemporaryDir dir;
    auto spool = WavSpool::create({2, 16, 44100}, EngineRate);
    ASSERT_NE(spool, nullptr);
    EXPECT_FALSE(spool->save(dir.filePath("new.wav")));
    EXPECT_TRUE(mediatest::entries(dir.path()).isEmpty());

    const QString existing = dir.filePath("existing.wav");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("previous result");
    file.close();
    EXPECT_FALSE(spool->save(existing));
    EXPECT_EQ(contents(existing), QByteArray("previous result"));
    EXPECT_EQ(mediatest::entries(dir.path()), QStringList{"existing.wav"});
}

TEST(WavSpoolSave, UnwritableDestinationsFailAndLeaveNothing)
{
    QTemporaryDir dir;
    const QString plainFile = dir.filePath("plain");
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    auto spool = WavSpool::create({1, 8, 22050}, EngineRate);
    ASSERT_NE(spool, nullptr);
    appendInBlocks(*spool, mediatest::stereoSine(4410, EngineRate, 440, 0.5, 0.5));
    for (const QString &path : {dir.filePath("missing/result.wav"), plainFile + "/result.wav",
                                QStringLiteral("/proc/midiwav-result.wav"), dir.path()}) {
        EXPECT_FALSE(spool->save(path)) << path.toStdString();
    }
    EXPECT_EQ(mediatest::entries(dir.path()), QStringList{"plain"});
    EXPECT_FALSE(QFile::exists("/proc/midiwav-result.wav"));
    // The spool is still good for a writable place.
    EXPECT_TRUE(spool->save(dir.filePath("result.wav")));
}

// Read-only by a mount, which binds the superuser too.
TEST(WavSpoolSave, ReadOnlyFolderFailsAndKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("result.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("previous result");
    file.close();
    auto spool = WavSpool::create({2, 16, 44100}, EngineRate);
    ASSERT_NE(spool, nullptr);
    appendInBlocks(*spool, mediatest::stereoSine(4410, EngineRate, 440, 0.5, 0.5));
    {
        const auto readOnly = testsupport::ScopedMount::readOnly(dir.path());
        ASSERT_TRUE(readOnly.ok()) << readOnly.error().toStdString();
        EXPECT_FALSE(spool->save(path));
    }
    EXPECT_EQ(contents(path), QByteArray("previous result"));
    EXPECT_EQ(mediatest::entries(dir.path()), QStringList{"result.wav"});
    EXPECT_TRUE(spool->save(path));
}

// A disk that fills up in the middle of a save (here a file-size limit, which
// binds the superuser too) keeps the previous result whole and leaves no partial file.
TEST(WavSpoolSave, FailedWriteKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("result.wav");
    auto spool = WavSpool::create({2, 16, 44100}, EngineRate);
    ASSERT_NE(spool, nullptr);
    const std::vector<float> sine = mediatest::stereoSine(EngineRate, EngineRate, 440, 0.5, 0.5);
    appendInBlocks(*spool, sine);
    ASSERT_TRUE(spool->save(path));
    const QByteArray previous = contents(path);
    appendInBlocks(*spool, sine);
    // Saving waits until the spool has reached its own file, so the limit below
    // only binds the result.
    ASSERT_TRUE(spool->save(dir.filePath("spooled.wav")));
    ASSERT_TRUE(QFile::remove(dir.filePath("spooled.wav")));

    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit unlimited = limit;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool saved = spool->save(path);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(contents(path), previous);
    EXPECT_EQ(mediatest::entries(dir.path()), QStringList{"result.wav"});
    ASSERT_TRUE(spool->save(path));
    EXPECT_EQ(mediatest::readWav(path).frames, 2 * EngineRate);
}

struct SaveFault {
    const char *name;
    int rate;
    wavtest::WriteFault fault;
    bool lastSamplesWrite; // the fault's write is the last write of samples
};

void PrintTo(const SaveFault &c, std::ostream *os)
{
    *os << c.name;
}

class WavSpoolSaveFault : public ::testing::TestWithParam<SaveFault> {};

// Each write of a save that falls short fails the save, with the previous result
// whole and no temporary file left; the next save, on a sound disk, works.
TEST_P(WavSpoolSaveFault, KeepsThePreviousResult)
{
    const SaveFault &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("result.wav");
    auto spool = WavSpool::create({2, 16, c.rate}, EngineRate);
    ASSERT_NE(spool, nullptr);
    const std::vector<float> sine = mediatest::stereoSine(EngineRate, EngineRate, 440, 0.5, 0.5);
    appendInBlocks(*spool, sine);
    ASSERT_TRUE(spool->save(path));
    const QByteArray previous = contents(path);
    appendInBlocks(*spool, sine);

    wavtest::WriteFault fault = c.fault;
    if (c.lastSamplesWrite) {
        const auto writes = std::make_shared<int>();
        spool->setSaveFiles(wavtest::failingSaveFiles({wavtest::WriteFault::Samples, 0}, writes));
        ASSERT_TRUE(spool->save(dir.filePath("counted.wav")));
        ASSERT_TRUE(QFile::remove(dir.filePath("counted.wav")));
        ASSERT_GE(*writes, 3);
        fault.samplesWrite = *writes;
    }
    spool->setSaveFiles(wavtest::failingSaveFiles(fault));
    EXPECT_FALSE(spool->save(path));
    EXPECT_EQ(contents(path), previous);
    EXPECT_EQ(mediatest::entries(dir.path()), QStringList{"result.wav"});

    spool->setSaveFiles(media::openSaveFile);
    ASSERT_TRUE(spool->save(path));
    EXPECT_EQ(mediatest::readWav(path).frames, media::convertFrameCount(2 * EngineRate, EngineRate, c.rate));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WavSpoolSaveFault,
    ::testing::Values(SaveFault{"Header", EngineRate, {wavtest::WriteFault::Header}, false},
                      SaveFault{"FirstSamples", 22050, {wavtest::WriteFault::Samples, 1}, false},
                      SaveFault{"LaterSamples", EngineRate, {wavtest::WriteFault::Samples, 2}, false},
                      SaveFault{"ResamplersLastSamples", 48000, {wavtest::WriteFault::Samples}, true},
                      SaveFault{"HeaderAtClose", 22050, {wavtest::WriteFault::HeaderAtClose}, false}),
    [](const ::testing::TestParamInfo<SaveFault> &info) { return std::string(info.param.name); });

class WavSpoolTwoSaves : public ::testing::TestWithParam<int> {};

// Recording goes on after a save; the next save holds everything from the start:
// the first save as it was, then what came since, with the length of the whole.
TEST_P(WavSpoolTwoSaves, SecondSaveHoldsEverything)
{
    const int rate = GetParam();
    const std::int64_t first = 30011;
    const std::int64_t second = 20000;
    const std::vector<float> sine = mediatest::stereoSine(first + second, EngineRate, 700, 0.5, 0.5);
    auto spool = WavSpool::create({2, 16, rate}, EngineRate);
    ASSERT_NE(spool, nullptr);
    QTemporaryDir dir;

    spool->append(sine.data(), std::size_t(first));
    ASSERT_TRUE(spool->save(dir.filePath("first.wav")));
    appendInBlocks(*spool, std::vector<float>(sine.begin() + 2 * first, sine.end()));
    ASSERT_TRUE(spool->save(dir.filePath("second.wav")));

    const mediatest::Wav a = mediatest::readWav(dir.filePath("first.wav"));
    const mediatest::Wav b = mediatest::readWav(dir.filePath("second.wav"));
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(a.frames, media::convertFrameCount(first, EngineRate, rate));
    EXPECT_EQ(b.frames, media::convertFrameCount(first + second, EngineRate, rate));
    ASSERT_GE(b.samples.size(), a.samples.size());
    EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.end(), b.samples.begin()));
    const double tolerance = rate == EngineRate ? 2.0 / 32768 : 0.001;
    EXPECT_LT(mediatest::sineError(a.floats, 2, 0, rate, 700, 0.5, rate / 50, a.frames - rate / 50), tolerance);
    // At the engine rate the two pieces are one. Resampled, the second piece
    // is converted on its own and starts within half a target frame of where
    // it falls: away from the join it follows the sine to that shift.
    if (rate == EngineRate) {
        EXPECT_LT(mediatest::sineError(b.floats, 2, 0, rate, 700, 0.5, rate / 50, b.frames - rate / 50), tolerance);
    } else {
        const double halfFrameShift = 0.5 * 2 * M_PI * 700 * 0.5 / rate;
        EXPECT_LT(mediatest::sineError(b.floats, 2, 0, rate, 700, 0.5, a.frames + rate / 50, b.frames - rate / 50),
                  halfFrameShift);
    }
}

INSTANTIATE_TEST_SUITE_P(ExactAndResampled, WavSpoolTwoSaves, ::testing::Values(44100, 48000));

// Ramps that land on whole 16-bit steps.
int rampLeft(std::int64_t frame)
{
    return int(frame % 65536) - 32768;
}
int rampRight(std::int64_t frame)
{
    return int(frame * 7 % 65536) - 32768;
}

// The engine's thread appends while the user interface's thread saves: each save
// holds at least what was appended before it, in order, nothing torn or lost,
// across many turns of the ring.
TEST(WavSpoolThreads, SavesWhileTheEngineAppends)
{
    const std::int64_t total = 120LL * EngineRate;
    auto spool = WavSpool::create({2, 16, EngineRate}, EngineRate);
    ASSERT_NE(spool, nullptr);
    std::thread engine([&] {
        std::vector<float> block(2 * 333);
        for (std::int64_t at = 0; at < total; at += 333) {
            const std::int64_t n = std::min<std::int64_t>(333, total - at);
            for (std::int64_t i = 0; i < n; ++i) {
                block[std::size_t(2 * i)] = float(rampLeft(at + i)) / 32768;
                block[std::size_t(2 * i + 1)] = float(rampRight(at + i)) / 32768;
            }
            spool->append(block.data(), std::size_t(n));
        }
    });

    QTemporaryDir dir;
    std::vector<std::pair<QString, std::int64_t>> saves;
    for (std::int64_t mark : {10LL * EngineRate, 40LL * EngineRate}) {
        while (spool->recordedFrames() < mark)
            std::this_thread::yield();
        const QString path = dir.filePath(QString("at%1.wav").arg(mark));
        const std::int64_t before = spool->recordedFrames();
        ASSERT_TRUE(spool->save(path));
        saves.emplace_back(path, before);
    }
    engine.join();
    ASSERT_TRUE(spool->save(dir.filePath("all.wav")));
    saves.emplace_back(dir.filePath("all.wav"), total);

    for (const auto &[path, before] : saves) {
        const mediatest::Wav saved = mediatest::readWav(path);
        ASSERT_TRUE(saved.ok);
        EXPECT_GE(saved.frames, before);
        EXPECT_LE(saved.frames, total);
        std::int64_t wrong = 0;
        for (std::int64_t f = 0; f < saved.frames; ++f) {
            wrong += saved.samples[std::size_t(2 * f)] != rampLeft(f);
            wrong += saved.samples[std::size_t(2 * f + 1)] != rampRight(f);
        }
        EXPECT_EQ(wrong, 0) << path.toStdString();
    }
    EXPECT_EQ(mediatest::readWav(dir.filePath("all.wav")).frames, total);
}

// Ten minutes of engine output go to the disk, not to memory.
TEST(WavSpoolMemory, StaysFlatOverALongRecording)
{
    auto spool = WavSpool::create({2, 16, 48000}, EngineRate);
    ASSERT_NE(spool, nullptr);
    const std::vector<float> block = mediatest::stereoSine(1024, EngineRate, 441, 0.5, 0.5);
    const std::int64_t blocks = 10LL * 60 * EngineRate / 1024;
    for (int i = 0; i < 400; ++i)
        spool->append(block.data(), 1024);
    const long before = testsupport::residentKb();
    for (std::int64_t i = 400; i < blocks; ++i)
        spool->append(block.data(), 1024);
    const long after = testsupport::residentKb();
    EXPECT_EQ(spool->recordedFrames(), blocks * 1024);
    EXPECT_LT(after - before, 4 * 1024) << "resident memory grew from " << before << " kB to " << after << " kB";
}

// A recording is kept, converted, in the folder it is given, where its result
// goes: it needs no room in the temporary folder and no more than the result's
// own, and a folder without room is found before the save.
TEST(WavSpoolFiles, KeepsItsRecordingInItsFolderAtTheResultsSize)
{
    QTemporaryDir dir;
    const QString tmp = dir.filePath("tmp");
    const QString results = dir.filePath("results");
    const QString small = dir.filePath("small");
    for (const QString &folder : {tmp, results, small})
        ASSERT_TRUE(QDir().mkpath(folder));
    // Thirty seconds of m811 take 330 kB, of the engine's float stereo 10 MB.
    const auto tmpMount = testsupport::ScopedMount::tmpfs(tmp, 64 * 1024);
    ASSERT_TRUE(tmpMount.ok()) << tmpMount.error().toStdString();
    const auto resultsMount = testsupport::ScopedMount::tmpfs(results, 1024 * 1024);
    ASSERT_TRUE(resultsMount.ok()) << resultsMount.error().toStdString();
    const auto smallMount = testsupport::ScopedMount::tmpfs(small, 128 * 1024);
    ASSERT_TRUE(smallMount.ok()) << smallMount.error().toStdString();
    ASSERT_TRUE(testsupport::fillUp(tmp));

    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    auto spool = WavSpool::create({1, 8, 11025}, EngineRate, results);
    auto cramped = WavSpool::create({1, 8, 11025}, EngineRate, small);
    if (previous.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
    ASSERT_NE(spool, nullptr);
    ASSERT_NE(cramped, nullptr);
    const std::vector<float> second = mediatest::stereoSine(EngineRate, EngineRate, 440, 0.5, 0.5);
    for (int i = 0; i < 30; ++i) {
        appendInBlocks(*spool, second);
        appendInBlocks(*cramped, second);
    }
    const QString path = QDir(results).filePath("result.wav");
    ASSERT_TRUE(spool->save(path));
    EXPECT_EQ(mediatest::readWav(path).frames, 30 * 11025);
    EXPECT_EQ(mediatest::entries(results), QStringList{"result.wav"});
    EXPECT_EQ(mediatest::entries(tmp), QStringList{"filler"});
    EXPECT_FALSE(cramped->save(QDir(results).filePath("cramped.wav")));
    EXPECT_FALSE(QFile::exists(QDir(results).filePath("cramped.wav")));
}

// A save that replaces a result takes the result's stale companions with it:
// the sidecar a `midiwav --convert --sidecar` left, which would describe
// another result, and the stems that sidecar lists, which would not add up to
// the new one, and the labels files it names. Nothing else goes: no file the
// sidecar does not list as a stem or a labels file of this result, no listed stem written after the sidecar (another
// input's by now), and nothing at all when the save fails.
TEST(WavSpoolSave, AResultReplacedTakesItsStaleCompanionsWithIt)
{
    constexpr time_t sidecarWritten = 1'600'000'000;
    enum Age { Older, Newer };
    const struct {
        const char *name;
        QByteArray stemFiles; // the sidecar's "stem_files", or its whole text when not a list
        std::vector<std::pair<const char *, Age>> files; // beside the result, by age against the sidecar
        QStringList kept; // what is left beside the new song.wav
        bool sidecar = true;
    } cases[] = {
        {"stems named beside the sidecar",
         R"([{"result": "song.ch01.wav"}, {"result": "song.tr02-Bass.wav"}])",
         {{"song.ch01.wav", Older}, {"song.tr02-Bass.wav", Older}, {"song.ch02.wav", Older}, {"other.ch01.wav", Older}},
         {"other.ch01.wav", "song.ch02.wav", "song.wav"}},
        {"stems named by absolute paths, as earlier versions did",
         R"([{"result": "/elsewhere/song.ch01.wav"}])",
         {{"song.ch01.wav", Older}},
         {"song.wav"}},
        {"a listed stem written after the sidecar",
         R"([{"result": "song.ch01.wav"}, {"result": "song.ch10.wav"}])",
         {{"song.ch01.wav", Newer}, {"song.ch10.wav", Older}},
         {"song.ch01.wav", "song.wav"}},
        {"a list naming a file that is no stem of the result",
         R"([{"result": "song.ch01.wav"}, {"result": "other.wav"}])",
         {{"song.ch01.wav", Older}, {"other.wav", Older}},
         {"other.wav", "song.ch01.wav", "song.wav"}},
        {"a list naming a file elsewhere",
         R"([{"result": "sub/song.ch01.wav"}])",
         {{"song.ch01.wav", Older}},
         {"song.ch01.wav", "song.wav"}},
        {"a sidecar that is not JSON", "{\"stem_files\": [", {{"song.ch01.wav", Older}}, {"song.ch01.wav", "song.wav"}},
        {"labels files named, and a file named as labels that is none",
         R"({"result": "song.wav", "notes_file": "song.wav.notes.csv", "beats_file": "other.csv"})",
         {{"song.wav.notes.csv", Older}, {"song.wav.beats.csv", Older}, {"other.csv", Older}},
         {"other.csv", "song.wav", "song.wav.beats.csv"}},
        {"no sidecar", {}, {{"song.ch01.wav", Older}}, {"song.ch01.wav", "song.wav"}, false},
    };
    auto spool = WavSpool::create({2, 16, 22050}, EngineRate);
    ASSERT_NE(spool, nullptr);
    appendInBlocks(*spool, mediatest::stereoSine(4410, EngineRate, 440, 0.5, 0.5));
    const auto put = [](const QString &path, const QByteArray &bytes, time_t written) {
        QFile file(path);
        const bool done = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        file.close();
        const timespec times[2] = {{written, 0}, {written, 0}};
        return done && ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString result = dir.filePath("song.wav");
        ASSERT_TRUE(put(result, "previous result", sidecarWritten - 200));
        const QByteArray text =
            c.stemFiles.startsWith('[') ? R"({"result": "song.wav", "stem_files": )" + c.stemFiles + "}" : c.stemFiles;
        if (c.sidecar)
            ASSERT_TRUE(put(result + ".json", text, sidecarWritten));
        for (const auto &[name, age] : c.files)
            ASSERT_TRUE(put(dir.filePath(name), "stem", sidecarWritten + (age == Older ? -100 : 100)));
        const QStringList before = mediatest::entries(dir.path());

        // A save that fails leaves the result and every companion as they were.
        spool->setSaveFiles(wavtest::failingSaveFiles({wavtest::WriteFault::Samples, 1}));
        EXPECT_FALSE(spool->save(result));
        EXPECT_EQ(mediatest::entries(dir.path()), before);
        EXPECT_EQ(contents(result), QByteArray("previous result"));

        spool->setSaveFiles(media::openSaveFile);
        ASSERT_TRUE(spool->save(result));
        EXPECT_EQ(mediatest::entries(dir.path()), c.kept);
        EXPECT_TRUE(mediatest::readWav(result).ok);
    }
}

} // namespace
