// A long batch gives back everything each file takes: memory and file descriptors.
#include "proc.h"
#include "stackharness.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace stacktest;

namespace {

// What each open file descriptor refers to.
QStringList openFileDescriptors()
{
    QStringList out;
    for (const testsupport::OpenDescriptor &fd : testsupport::openDescriptors())
        out.append(QString::number(fd.number) + QStringLiteral(" -> ") + fd.target);
    return out;
}

// Once no spare synthesiser is being made: the loading thread reads the
// SoundFont while it makes one, after each file. A descriptor of it that stays
// open fails the test after ten seconds.
QStringList settledFileDescriptors()
{
    for (int wait = 0; wait < 200; ++wait) {
        const QStringList fds = openFileDescriptors();
        if (!fds.join('\n').contains(mediatest::smallSoundFont))
            return fds;
        mediatest::pause(50);
    }
    return openFileDescriptors();
}

TEST(LongBatch, GivesBackMemoryAndFileDescriptors)
{
    StackHarness h;
    QStringList sources;
    for (int i = 0; i < 200; ++i)
        sources.append(h.writeSource(QStringLiteral("court%1.mid").arg(i), 1000));
    // Caches and spare synthesisers are made by the first files.
    ASSERT_TRUE(h.convert(sources.mid(0, 10)));
    const QStringList fds = settledFileDescriptors();
    const long resident = testsupport::residentKb();

    ASSERT_TRUE(h.convert(sources));
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(QDir(h.wavDir()).entryList(QDir::Files).size(), 200);
    EXPECT_EQ(settledFileDescriptors().join('\n').toStdString(), fds.join('\n').toStdString());
    const long grown = testsupport::residentKb() - resident;
    RecordProperty("resident_growth_kb", int(grown));
    // A spare synthesiser's tables (some megabytes) may be alive at either
    // moment; what a file would leak, its spool's ring or its synthesiser,
    // would be hundreds of megabytes over the batch.
    EXPECT_LT(grown, 16 * 1024) << "resident memory grew by " << grown << " kB from " << resident << " kB";
}

} // namespace
