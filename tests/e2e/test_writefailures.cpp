// Every place where writing can fail, through the whole stack: a failure is
// never reported as done, the previous result stays whole, no temporary file is
// left beside the results or in the temporary folder, and the run ends in red.
// Read-only folders, full disks and a result that cannot be replaced are real
// mounts (the test has a mount namespace of its own); the writes inside a save
// fail through the fault seam under libsndfile.
#include "stackharness.h"

#include "conversion/controls.h"
#include "failingsavefile.h"
#include "media/system/mediasystem.h"
#include "mounts.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <vector>

using namespace stacktest;
using testsupport::ScopedMount;

namespace {

const QByteArray previousResult = "the previous result, whole";

// One whole line of the anomaly log, 4076 bytes long: the log's last page has
// 20 bytes left, fewer than any line the test adds.
QByteArray previousLogLine()
{
    const QByteArray tail = " illisible, vide ou trop long\r\n";
    return "/ancien/" + QByteArray(4076 - 8 - tail.size(), 'a') + tail;
}

struct Mounts {
    std::vector<ScopedMount> held;
    bool add(ScopedMount mount)
    {
        const bool ok = mount.ok();
        if (!ok)
            ADD_FAILURE() << mount.error().toStdString();
        held.push_back(std::move(mount));
        return ok;
    }
};

struct FailurePoint {
    const char *name;
    // Before the program folder is filled: mounts under it.
    std::function<bool(StackHarness &, Mounts &)> mount;
    // Once the previous result and log are there: the fault itself.
    std::function<bool(StackHarness &, Mounts &)> fault;
    // The source is refused, so the failure is the anomaly log's.
    bool refusedSource = false;
};

void PrintTo(const FailurePoint &point, std::ostream *os)
{
    *os << point.name;
}

bool none(StackHarness &, Mounts &)
{
    return true;
}

bool failSaves(StackHarness &h, wavtest::WriteFault fault)
{
    h.media.system->setSaveFiles(wavtest::failingSaveFiles(fault));
    return true;
}

std::vector<FailurePoint> failurePoints()
{
    return {
        // The recording is kept in the results' folder until it is saved.
        {"SpoolCreation", none, [](StackHarness &h, Mounts &m) { return m.add(ScopedMount::readOnly(h.wavDir())); }},
        {"SpoolWriteMidRecording",
         // The previous result takes a page; half a second of the recording fills the rest.
         [](StackHarness &h, Mounts &m) {
             return QDir().mkpath(h.wavDir()) && m.add(ScopedMount::tmpfs(h.wavDir(), 16 * 1024));
         },
         none},
        {"ResultHeader", none, [](StackHarness &h, Mounts &) { return failSaves(h, {wavtest::WriteFault::Header}); }},
        // A short result's samples go to the file in one write.
        {"ResultData", none,
         [](StackHarness &h, Mounts &) {
             return failSaves(h, {wavtest::WriteFault::Samples, 1});
         }},
        {"ResultOnAFullDisk",
         [](StackHarness &h, Mounts &m) { return m.add(ScopedMount::tmpfs(h.binDir(), 64 * 1024)); },
         [](StackHarness &h, Mounts &) { return testsupport::fillUp(h.binDir()); }},
        {"HeaderRewriteAtClose", none,
         [](StackHarness &h, Mounts &) { return failSaves(h, {wavtest::WriteFault::HeaderAtClose}); }},
        {"Rename", none,
         [](StackHarness &h, Mounts &m) {
             return m.add(ScopedMount::pinned(h.wavDir() + QStringLiteral("/tune.wav")));
         }},
        {"ShortWriteToTheAnomalyLog",
         [](StackHarness &h, Mounts &m) { return m.add(ScopedMount::tmpfs(h.binDir(), 64 * 1024)); },
         [](StackHarness &h, Mounts &) { return testsupport::fillUp(h.binDir()); }, true},
    };
}

class WriteFailure : public ::testing::TestWithParam<FailurePoint> {};

TEST_P(WriteFailure, IsToldAndLeavesThePreviousFilesWhole)
{
    const FailurePoint &point = GetParam();
    StackHarness h;
    Mounts mounts;
    ASSERT_TRUE(point.mount(h, mounts));
    ASSERT_TRUE(QDir().mkpath(h.wavDir()));
    ASSERT_TRUE(writeFile(h.wavDir() + QStringLiteral("/tune.wav"), previousResult));
    ASSERT_TRUE(writeFile(h.anomalyLogPath(), previousLogLine()));
    ASSERT_TRUE(point.fault(h, mounts));

    const QString source =
        point.refusedSource ? h.writeBadSource(QStringLiteral("tune.mid")) : h.writeSource(QStringLiteral("tune.mid"));
    ASSERT_TRUE(h.convert({source}));

    // Told in red, never reported as done.
    EXPECT_EQ(h.controls.statusColour, conversion::Rouge) << h.controls.statusText.toStdString();
    EXPECT_FALSE(h.controls.log.contains(QStringLiteral("Status=") + h.completion() + QStringLiteral("|1")));
    if (point.refusedSource) {
        EXPECT_TRUE(h.controls.statusText.contains(QStringLiteral("Anom.log")));
    }
    // The previous files whole, nothing else beside them or in the temporary folder.
    EXPECT_EQ(contents(h.wavDir() + QStringLiteral("/tune.wav")), previousResult);
    EXPECT_EQ(contents(h.anomalyLogPath()), previousLogLine());
    EXPECT_EQ(entries(h.wavDir()), QStringList{QStringLiteral("tune.wav")});
    QStringList now = entries(h.binDir());
    now.removeAll(QStringLiteral("filler"));
    EXPECT_EQ(now, (QStringList{QStringLiteral("Anom.log"), QStringLiteral("Wav")}));
    EXPECT_EQ(entries(h.spoolDir()), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Points, WriteFailure, ::testing::ValuesIn(failurePoints()),
                         [](const ::testing::TestParamInfo<FailurePoint> &info) {
                             return std::string(info.param.name);
                         });

// Without a fault the same run writes the result and ends in blue: the rows
// above fail for their fault alone.
TEST(WriteFailureControl, SoundDiskWritesTheResult)
{
    StackHarness h;
    // Nothing is needed from the temporary folder: a full one changes nothing.
    const auto tmpMount = ScopedMount::tmpfs(h.spoolDir(), 16 * 1024);
    ASSERT_TRUE(tmpMount.ok()) << tmpMount.error().toStdString();
    ASSERT_TRUE(testsupport::fillUp(h.spoolDir()));
    ASSERT_TRUE(QDir().mkpath(h.wavDir()));
    ASSERT_TRUE(writeFile(h.wavDir() + QStringLiteral("/tune.wav"), previousResult));
    ASSERT_TRUE(h.convert({h.writeSource(QStringLiteral("tune.mid"))}));
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, conversion::Bleu);
    const mediatest::Wav result = mediatest::readWav(h.wavDir() + QStringLiteral("/tune.wav"));
    ASSERT_TRUE(result.ok);
    // 1.5 s of the file and the half-second pause, at 22050 Hz.
    EXPECT_NEAR(double(result.frames) / result.rate, 2.0, 0.05);
    EXPECT_EQ(entries(h.wavDir()), QStringList{QStringLiteral("tune.wav")});
    EXPECT_EQ(entries(h.spoolDir()), QStringList{QStringLiteral("filler")});
}

} // namespace
