// The renderer's one reading of each source: the bytes it renders, their
// length and their hash are those of a single read, whatever becomes of the
// file after it; what the caller's screen and verdicts do to a job; a stop
// before a job starts.
#include "mediatestkit.h"

#include "media/files/filename.h"
#include "media/files/wholefile.h"
#include "media/render/resultrenderer.h"
#include "media/synth/midisequence.h"
#include "media/synth/synthfactory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <sys/stat.h>

using namespace mediatest;
using media::ResultRenderer;

namespace {

constexpr media::WavFormat pcm16Stereo{2, 16, 44100, media::Container::Wav};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeContent(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// A note held for `ms` milliseconds on the piano.
bool writeNote(const QString &path, std::uint32_t ms, std::uint8_t key)
{
    return writeMidi(path, {{0, {0xC0, 0}}, {0, {0x90, key, 100}}, {ms, {0x80, key, 0}}});
}

ResultRenderer::Job job(const QString &source, const QString &result)
{
    ResultRenderer::Job j;
    j.source = source;
    j.result = result;
    j.format = pcm16Stereo;
    return j;
}

// Runs the jobs on one worker to their end; their reports in job order.
std::vector<ResultRenderer::Report> run(media::SynthFactory &factory, const std::vector<ResultRenderer::Job> &jobs,
                                        const ResultRenderer::Screen &screen = {})
{
    ResultRenderer renderer(
        factory, jobs.size(), [&jobs](std::size_t i) { return jobs[i]; }, 1, {}, screen);
    return reportsOf(renderer, jobs.size());
}

class Reading : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded); }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
    media::SynthFactory factory{media::SoundFontSearch{smallSoundFont, {smallSoundFont}}, 44100};
};

} // namespace

// The file is replaced by a longer one right after the worker read it, as a
// batch's source may be at any moment: the result is the render of the bytes
// read, as long as they say, and its hash is theirs.
TEST_F(Reading, TheBytesReadAreTheOnesRenderedMeasuredAndHashed)
{
    ASSERT_TRUE(writeNote(path("short.mid"), 1200, 60));
    ASSERT_TRUE(writeNote(path("long.mid"), 3000, 67));
    const QByteArray shortBytes = contentOf(path("short.mid"));
    const QByteArray longBytes = contentOf(path("long.mid"));
    ASSERT_TRUE(writeContent(path("source.mid"), shortBytes));

    const std::vector<ResultRenderer::Report> reference = run(factory, {job(path("short.mid"), path("reference.wav"))});
    ASSERT_EQ(reference[0].outcome, ResultRenderer::Outcome::Saved);

    int screened = 0;
    QByteArray hashSeen;
    std::int64_t lengthSeen = 0;
    const std::vector<ResultRenderer::Report> reports =
        run(factory, {job(path("source.mid"), path("result.wav"))},
            [&](std::size_t, const ResultRenderer::Job &, const ResultRenderer::SourceRead &read) {
                ++screened;
                hashSeen = read.sha256;
                lengthSeen = read.sequence ? read.sequence->lengthFrames : -1;
                // The seam: the file changes once read.
                EXPECT_TRUE(writeContent(path("source.mid"), longBytes));
                return std::any();
            });
    ASSERT_EQ(reports[0].outcome, ResultRenderer::Outcome::Saved);
    EXPECT_EQ(screened, 1);
    const QByteArray shortHash = QCryptographicHash::hash(shortBytes, QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(hashSeen, shortHash);
    EXPECT_EQ(reports[0].record.sourceSha256, shortHash);
    EXPECT_EQ(lengthSeen, 1200 * 44100 / 1000);
    ASSERT_TRUE(reports[0].record.measures && reference[0].record.measures);
    EXPECT_EQ(reports[0].record.measures->frames, reference[0].record.measures->frames);
    EXPECT_TRUE(contentOf(path("result.wav")) == contentOf(path("reference.wav")));
    EXPECT_TRUE(contentOf(path("source.mid")) == longBytes);
}

// A verdict given with the job ends it unread; one given by the screen ends it
// before anything is written (an older sidecar stays); what cannot be read or
// is not a MIDI file is told apart, a FIFO without waiting for a writer.
TEST_F(Reading, VerdictsAndUnreadableSources)
{
    ASSERT_TRUE(writeNote(path("good.mid"), 1200, 60));
    ASSERT_TRUE(writeContent(path("text.mid"), "not a MIDI file"));
    ASSERT_TRUE(writeContent(path("empty.mid"), {}));
    ASSERT_EQ(::mkfifo(media::pathBytes(path("fifo.mid")).constData(), 0600), 0);
    ASSERT_TRUE(writeContent(path("kept.wav.json"), "{}"));

    std::vector<ResultRenderer::Job> jobs = {
        job(path("absent.mid"), path("a.wav")), job(path("good.mid"), path("kept.wav")),
        job(path("absent.mid"), path("b.wav")), job(path("fifo.mid"), path("c.wav")),
        job(path("text.mid"), path("d.wav")),   job(path("empty.mid"), path("e.wav")),
    };
    jobs[0].verdict = 7;
    std::vector<std::size_t> sizes(jobs.size(), 99);
    std::vector<bool> parsed(jobs.size());
    const std::vector<ResultRenderer::Report> reports =
        run(factory, jobs, [&](std::size_t i, const ResultRenderer::Job &, const ResultRenderer::SourceRead &read) {
            sizes[i] = read.size;
            parsed[i] = read.sequence != nullptr;
            return i == 1 ? std::any(11) : std::any();
        });

    EXPECT_EQ(reports[0].outcome, ResultRenderer::Outcome::Screened);
    EXPECT_EQ(std::any_cast<int>(reports[0].verdict), 7);
    EXPECT_EQ(sizes[0], 99u) << "screened though judged before";

    EXPECT_EQ(reports[1].outcome, ResultRenderer::Outcome::Screened);
    EXPECT_EQ(std::any_cast<int>(reports[1].verdict), 11);
    EXPECT_TRUE(parsed[1]);
    EXPECT_FALSE(QFile::exists(path("kept.wav")));
    EXPECT_TRUE(QFile::exists(path("kept.wav.json")));

    EXPECT_EQ(reports[2].outcome, ResultRenderer::Outcome::Unreadable);
    EXPECT_EQ(reports[2].readFailure, media::WholeFile::Failure::System);
    EXPECT_EQ(reports[2].error.value(), ENOENT);

    EXPECT_EQ(reports[3].outcome, ResultRenderer::Outcome::Unreadable);
    EXPECT_EQ(reports[3].readFailure, media::WholeFile::Failure::NotRegular);
    EXPECT_FALSE(reports[3].error);

    for (std::size_t i : {4, 5}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].outcome, ResultRenderer::Outcome::Unreadable);
        EXPECT_EQ(reports[i].readFailure, media::WholeFile::Failure::None);
        EXPECT_FALSE(parsed[i]);
        EXPECT_FALSE(reports[i].record.sourceSha256.isEmpty());
    }
    EXPECT_EQ(sizes[4], 15u);
    EXPECT_EQ(sizes[5], 0u);
    for (const char *name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        EXPECT_FALSE(QFile::exists(path(name))) << name;
}

// A stop while a job renders: that job is cancelled, those not yet started are
// said never started, and none of their sources is read.
TEST_F(Reading, AStopTellsTheJobUnderWayFromThoseNotStarted)
{
    ASSERT_TRUE(writeNote(path("good.mid"), 1200, 60));
    const std::vector<ResultRenderer::Job> jobs = {job(path("good.mid"), path("a.wav")),
                                                   job(path("good.mid"), path("b.wav")),
                                                   job(path("good.mid"), path("c.wav"))};
    std::promise<ResultRenderer *> made;
    std::shared_future<ResultRenderer *> renderer = made.get_future().share();
    std::atomic<int> screened{0};
    std::vector<ResultRenderer::Report> reports;
    {
        ResultRenderer r(
            factory, jobs.size(), [&jobs](std::size_t i) { return jobs[i]; }, 1, {},
            [&](std::size_t, const ResultRenderer::Job &, const ResultRenderer::SourceRead &) {
                ++screened;
                renderer.get()->cancel();
                return std::any();
            });
        made.set_value(&r);
        reports = reportsOf(r, jobs.size());
        EXPECT_EQ(r.sourcesRead(), 1u);
    }
    EXPECT_EQ(screened.load(), 1);
    EXPECT_EQ(reports[0].outcome, ResultRenderer::Outcome::Cancelled);
    EXPECT_EQ(reports[1].outcome, ResultRenderer::Outcome::NotStarted);
    EXPECT_EQ(reports[2].outcome, ResultRenderer::Outcome::NotStarted);
    EXPECT_FALSE(QFile::exists(path("a.wav")));
}

// A file is read to its end and never past the limit, whatever its size said.
TEST(WholeFile, ReadWithinItsLimit)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("ten");
    ASSERT_TRUE(writeContent(path, "0123456789"));
    const media::WholeFile exact = media::readWholeFile(path, 10);
    EXPECT_EQ(exact.failure, media::WholeFile::Failure::None);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(exact.bytes.data()), qsizetype(exact.bytes.size())),
              "0123456789");
    const media::WholeFile over = media::readWholeFile(path, 9);
    EXPECT_EQ(over.failure, media::WholeFile::Failure::TooBig);
    EXPECT_TRUE(over.bytes.empty());
    const media::WholeFile folder = media::readWholeFile(dir.path(), 10);
    EXPECT_EQ(folder.failure, media::WholeFile::Failure::System);
    EXPECT_EQ(folder.error, EISDIR);
}
