/*
 * Runs conversions in which something goes wrong or changes midway: a log or a result that cannot
 * be written, a source that disappears, a list that shrinks or grows, a batch as long as the
 * counters allow. convertirClick() starts the first file that can be played, endPlayback()
 * finishes the current one and lets the run move to the next, and runToEnd() carries on until
 * nothing is left. The tests then compare the fake recorder's saved files, Anom.log and the final
 * status with its colour, since a run must reach its end and tell the truth about it whatever
 * failed on the way.
 */
#include "tests/conversion/harness.h"

#include "conversion/controls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <string>

namespace conversion::testing {
namespace {

// The status texts are compared in full, so a change of wording in the conversion has to be made
// here too.
QString logNotWritten()
{
    return QStringLiteral("Travail terminé, mais Anom.log n'a pas pu être écrit");
}

QString wavNotWritten()
{
    return QStringLiteral("Travail terminé, mais des fichiers wav n'ont pas été écrits");
}

// Two of the three files are refused, so the log fails twice in one run, yet the message may
// appear once.
TEST(MendTest, UnwritableAnomalyLogIsToldOnceAtTheEnd)
{
    Harness h;
    // A folder in the log's place cannot be opened for appending.
    ASSERT_TRUE(QDir().mkpath(h.chemin() + QStringLiteral("Anom.log")));
    h.addSource(QStringLiteral("bad.mid"), 0);
    h.addSource(QStringLiteral("good.mid"), 2'000);
    h.addSource(QStringLiteral("worse.mid"), 0);
    h.conversion->convertirClick();
    h.runToEnd();

    // A log that cannot be written does not stop the good file between the two refused ones from
    // being converted.
    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("good.wav"))});
    EXPECT_EQ(h.controls.statusText, logNotWritten());
    EXPECT_EQ(h.controls.statusColour, Rouge);
    // The controls' log keeps the statuses shown during the run, so a message given at each
    // refusal would be counted here even if a later one replaced it.
    EXPECT_EQ(h.controls.log.count(QStringLiteral("Status=") + logNotWritten() + "|4"), 1);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());

    // Once the log can be written again, the next run ends as usual.
    ASSERT_TRUE(QDir(h.chemin() + QStringLiteral("Anom.log")).removeRecursively());
    // The list holds a refused file alone, so nothing plays and the click by itself reaches the
    // end of the run. A refusal that was logged is no failure: the status is blue.
    h.controls.list = {h.sourcePath(QStringLiteral("bad.mid"))};
    h.conversion->convertirClick();
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
    EXPECT_FALSE(h.anomalyLog().isEmpty());
}

TEST(MendTest, ResultThatCouldNotBeSavedIsNeverReportedAsDone)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.recorder.setCommandFails(QStringLiteral("save"));
    h.conversion->convertirClick();
    h.endPlayback();
    // The run goes on with the next file.
    EXPECT_EQ(h.sequencer.openFile(), h.sourcePath(QStringLiteral("b.mid")));
    EXPECT_TRUE(h.sequencer.isPlaying());
    // Saving works again before b ends, so a is the one result lost. One loss is enough to turn
    // the end of the run red.
    h.recorder.setCommandFails(QStringLiteral("save"), false);
    h.endPlayback();

    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("b.wav"))});
    EXPECT_EQ(h.controls.statusText, wavNotWritten());
    EXPECT_EQ(h.controls.statusColour, Rouge);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));

    // Said once: the next run that saves everything ends in blue.
    h.controls.list = {h.sourcePath(QStringLiteral("a.mid"))};
    h.conversion->convertirClick();
    h.runToEnd();
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
}

// a.mid loses its result and bad.mid needs the log, so both failures occur in one run. They share
// a message of their own, as either single message would hide the other failure.
TEST(MendTest, BothFailuresAreToldTogether)
{
    Harness h;
    ASSERT_TRUE(QDir().mkpath(h.chemin() + QStringLiteral("Anom.log")));
    h.recorder.setCommandFails(QStringLiteral("save"));
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.addSource(QStringLiteral("bad.mid"), 0);
    h.conversion->convertirClick();
    h.runToEnd();
    EXPECT_EQ(h.controls.statusText, QStringLiteral("Travail terminé, mais des wav et Anom.log n'ont pas été écrits"));
    EXPECT_EQ(h.controls.statusColour, Rouge);
}

TEST(MendTest, FileGoneDuringTheRunIsRefusedAndTheRunGoesOn)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    const QString b = h.addSource(QStringLiteral("b.mid"), 2'000);
    h.addSource(QStringLiteral("c.mid"), 2'000);
    h.conversion->convertirClick();
    // The file goes after the click, while a is playing: its path is still in the list, and its
    // absence has to be noticed when its turn comes.
    ASSERT_TRUE(QFile::remove(b));
    h.endPlayback();

    // b is skipped without touching the devices; c plays at once.
    EXPECT_FALSE(h.sequencer.calls().contains(QStringLiteral("FileName=") + b));
    EXPECT_EQ(h.sequencer.openFile(), h.sourcePath(QStringLiteral("c.mid")));
    EXPECT_TRUE(h.sequencer.isPlaying());
    // The refused file still counts in the progress, so c is at position 3 and not 2.
    EXPECT_EQ(h.controls.sliderValue, 3);
    EXPECT_EQ(h.anomalyLog(), QFile::encodeName(b) + " illisible, vide ou trop long\r\n");
    h.endPlayback();
    EXPECT_EQ(h.recorder.savedFiles(),
              (QStringList{h.wavPath(QStringLiteral("a.wav")), h.wavPath(QStringLiteral("c.wav"))}));
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
}

TEST(MendTest, OnlySourceGoneEndsTheRunWithItsButtons)
{
    Harness h;
    h.addMissingSource(QStringLiteral("gone.mid"));
    // With nothing to play, no end of playback will come to move the run on, so the click has to
    // bring it to its end alone.
    h.conversion->convertirClick();
    // Nothing is given a file, opened, played or recorded: the devices get
    // only the end of the run's close.
    for (const fakes::FakeDevice *device :
         {static_cast<fakes::FakeDevice *>(&h.sequencer), static_cast<fakes::FakeDevice *>(&h.recorder)}) {
        EXPECT_TRUE(device->calls().filter(QStringLiteral("FileName=")).isEmpty());
        EXPECT_TRUE(device->commands().contains(QStringLiteral("close")));
        // Equal counts mean that no other command was sent. The check before it matters, since a
        // device that got no command at all would pass here with 0 and 0.
        EXPECT_EQ(device->commands().count(QStringLiteral("close")), device->commands().size())
            << device->commands().join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(device->isOpen());
    }
    EXPECT_TRUE(h.results().isEmpty());
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_EQ(h.controls.pointer, PointerDefault);
    EXPECT_EQ(h.anomalyLog(),
              QFile::encodeName(h.sourcePath(QStringLiteral("gone.mid"))) + " illisible, vide ou trop long\r\n");
}

// One moment at which the list loses entries, and the results expected in spite of it. The saved
// names include the file that was playing when the list shrank, as that one is still finished.
struct ShrinkCase {
    const char *title;
    int playedBeforeShrink; // files whose playback ends before the list shrinks
    int keep; // entries left in the list
    std::vector<const char *> saved;
};

// GoogleTest finds this by its name and shows the title in its messages instead of the bytes of
// the struct.
void PrintTo(const ShrinkCase &c, std::ostream *os)
{
    *os << c.title;
}

class ListShrinkTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ListShrinkTest, EndsTheRunNormally)
{
    const ShrinkCase &c = GetParam();
    Harness h;
    for (const char *name : {"a.mid", "b.mid", "c.mid", "d.mid"})
        h.addSource(QString::fromLatin1(name), 2'000);
    h.conversion->convertirClick();
    for (int i = 0; i < c.playedBeforeShrink; ++i)
        h.endPlayback();
    // File number playedBeforeShrink + 1 is playing at this point, so keep may fall before, on or
    // after it.
    h.controls.list = h.controls.list.mid(0, c.keep);
    h.runToEnd();

    QStringList saved;
    for (const char *name : c.saved)
        saved.append(h.wavPath(QString::fromLatin1(name)));
    EXPECT_EQ(h.recorder.savedFiles(), saved);
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_EQ(h.controls.pointer, PointerDefault);
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());
    // Entries taken out of the list are not refused files and leave nothing in the log.
    EXPECT_TRUE(h.anomalyLog().isEmpty());
}

// In the last case a and b have ended and c is playing when the list drops to one entry: c is
// still saved, d never starts, and the run ends although its position, 3, is past the end of the
// list.
INSTANTIATE_TEST_SUITE_P(
    Shrinks, ListShrinkTest,
    ::testing::Values(ShrinkCase{"EmptiedDuringTheFirstFile", 0, 0, {"a.wav"}},
                      ShrinkCase{"ShortenedDuringTheFirstFile", 0, 2, {"a.wav", "b.wav"}},
                      ShrinkCase{"ShortenedToTheCurrentFile", 1, 2, {"a.wav", "b.wav"}},
                      ShrinkCase{"ShortenedBelowTheCurrentFile", 2, 1, {"a.wav", "b.wav", "c.wav"}}),
    [](const ::testing::TestParamInfo<ShrinkCase> &info) { return std::string(info.param.title); });

TEST(MendTest, ListGrowingDuringTheRunIsNotReadBeyondTheBatch)
{
    Harness h;
    h.addSource(QStringLiteral("a.mid"), 2'000);
    h.conversion->convertirClick();
    // The batch was counted at the click, with one entry. b arrives while a is playing and must
    // wait for another run.
    h.addSource(QStringLiteral("b.mid"), 2'000);
    h.runToEnd();
    EXPECT_EQ(h.recorder.savedFiles(), QStringList{h.wavPath(QStringLiteral("a.wav"))});
    EXPECT_EQ(h.controls.statusText, h.completion());
}

// The counters are 16-bit: a batch of 32767 entries or more must still end
// after its last file instead of converting it again and again.
class LongestBatchTest : public ::testing::TestWithParam<int> {};

TEST_P(LongestBatchTest, EndsAfterTheLastFileTheCountersReach)
{
    const int entries = GetParam();
    // The largest value a signed 16-bit counter holds. With 32768 entries the last one is left
    // out, and the run still ends as complete.
    constexpr int converted = 32767;
    Harness h;
    // One pause step per file: the half second passes at once.
    h.controls.clockStep = std::chrono::milliseconds(500);
    // One source stands for the whole batch, so the results replace each other under one name and
    // savedFiles() counts saves, not different files.
    const QString source = h.addSource(QStringLiteral("a.mid"), 2'000);
    while (h.controls.list.size() < entries)
        h.controls.list.append(source);
    h.conversion->convertirClick();
    EXPECT_EQ(h.vars().ikf, converted);
    EXPECT_EQ(h.controls.sliderMaximum, converted);

    int played = 0;
    // The bound on played makes a run that never ends fail on the count below instead of hanging
    // the test.
    while (h.sequencer.isPlaying() && played <= entries) {
        h.endPlayback();
        ++played;
        // The journals would hold millions of lines.
        h.journal.clear();
        h.controls.log.clear();
        h.sequencer.clearCalls();
        h.recorder.clearCalls();
    }
    EXPECT_EQ(played, converted);
    EXPECT_EQ(h.recorder.savedFiles().size(), converted);
    EXPECT_EQ(h.controls.sliderValue, converted);
    EXPECT_EQ(h.controls.statusText, h.completion());
    EXPECT_EQ(h.controls.statusColour, Bleu);
    EXPECT_TRUE(h.controls.buttonEnabled(Button::Ecouter));
    EXPECT_FALSE(h.sequencer.isOpen());
    EXPECT_FALSE(h.recorder.isOpen());
    EXPECT_TRUE(h.anomalyLog().isEmpty());
}

// The sizes sit on both sides of the limit: at 32767 a counter stepped once past the last file
// would overflow, and at 32768 the size itself no longer fits.
INSTANTIATE_TEST_SUITE_P(Sizes, LongestBatchTest, ::testing::Values(32767, 32768),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // and they must differ, hence the size in each.
                             return "Entries" + std::to_string(info.param);
                         });

} // namespace
} // namespace conversion::testing
