// The /proc readers that memory and descriptor checks rely on: a reader that
// read nothing would let any growth or leak pass.
#include "proc.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

TEST(Proc, ResidentMemoryFollowsWhatIsTouched)
{
    const long before = testsupport::residentKb();
    ASSERT_GT(before, 0);
    // This is 65536 kB, and the bounds below, 61440 and 81920 kB, leave some room for pages that
    // come or go elsewhere in the process.
    constexpr std::size_t bytes = 64 << 20;
    auto block = std::make_unique<char[]>(bytes);
    // Memory counts as resident only once its pages are written, so the block is filled before the
    // second reading.
    std::memset(block.get(), 1, bytes);
    const long grown = testsupport::residentKb() - before;
    EXPECT_GT(grown, 60 * 1024);
    EXPECT_LT(grown, 80 * 1024);
    // Reading the block after the measurement keeps it alive and its filling from being dropped as
    // useless.
    EXPECT_EQ(block[bytes - 1], 1);
    // VmHWM is the peak of VmRSS, so it cannot be below the current value.
    EXPECT_GE(testsupport::statusKb("VmHWM"), testsupport::residentKb());
    EXPECT_EQ(testsupport::statusKb("NoSuchField"), -1);
}

TEST(Proc, CpuTimeCountsWorkDone)
{
    const double before = testsupport::cpuSeconds();
    // Busy for a tenth of a second of CPU, whatever the machine's speed.
    volatile unsigned sink = 0;
    // The clock is read once per 100000 additions, so the loop overshoots a little. The volatile
    // sink keeps the additions from being optimised away.
    while (testsupport::cpuSeconds() - before < 0.1)
        for (unsigned i = 0; i < 100000; ++i)
            sink = sink + i;
    const double spent = testsupport::cpuSeconds() - before;
    EXPECT_GE(spent, 0.1);
    // The upper bound catches a wrong unit, such as microseconds added as if they were seconds.
    EXPECT_LT(spent, 1.0);
}

TEST(Proc, OpenDescriptorsNameTheirFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held open"));
    // Counts the descriptors that refer to the path, so that a file listed twice fails as well as
    // one not listed.
    const auto holds = [&path](qint64 pid) {
        const auto fds = testsupport::openDescriptors(pid);
        return std::count_if(fds.begin(), fds.end(),
                             [&path](const testsupport::OpenDescriptor &fd) { return fd.target == path; });
    };
    EXPECT_EQ(holds(0), 0);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(holds(0), 1);
        EXPECT_EQ(holds(QCoreApplication::applicationPid()), 1) << "the same process by its number";
        const auto fds = testsupport::openDescriptors();
        EXPECT_TRUE(std::any_of(fds.begin(), fds.end(),
                                [&file](const testsupport::OpenDescriptor &fd) { return fd.number == file.handle(); }));
    }
    // The file was closed at the end of the block above, so its descriptor must have left the
    // list.
    EXPECT_EQ(holds(0), 0);
}

} // namespace
