/*
 * Checks the text and length rules as plain functions, with no window or device. In most tests a
 * struct holds one row of inputs and expected values, a TEST_P body checks a row and
 * INSTANTIATE_TEST_SUITE_P lists the rows, so a new case is usually one more row. calctemps fills
 * the Variables it is handed; the other functions are judged by what they return.
 */
#include "conversion/textrules.h"
#include "conversion/variables.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <limits>

namespace conversion {
namespace {

// A name is m or s, then 8 or 16, then the rate: mono, sixteen and 11 give m1611.wav. With no rate
// chosen it ends in 48, as in m848.wav.
struct TemplateCase {
    bool mono;
    bool sixteen;
    int rate; // 11, 22, 32, 44; 0 when no rate button is chosen
    const char *expected;
};

class ChoixechTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ChoixechTest, NamesTheTemplateOfTheChosenFormat)
{
    const TemplateCase c = GetParam();
    EXPECT_EQ(choixech(c.mono, c.sixteen, c.rate == 11, c.rate == 22, c.rate == 32, c.rate == 44),
              QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ChoixechTest,
    ::testing::Values(TemplateCase{true, false, 22, "m822.wav"}, TemplateCase{false, true, 44, "s1644.wav"},
                      TemplateCase{true, true, 11, "m1611.wav"}, TemplateCase{false, false, 32, "s832.wav"},
                      TemplateCase{true, false, 0, "m848.wav"}, TemplateCase{false, true, 0, "s1648.wav"}));

TEST(ChoixechTest, FirstChosenRateWins)
{
    // The rates are tested in order; only one is ever chosen in the window,
    // but the order decides when several are.
    EXPECT_EQ(choixech(true, false, true, true, true, true), QStringLiteral("m811.wav"));
    EXPECT_EQ(choixech(true, false, false, false, true, true), QStringLiteral("m832.wav"));
}

TEST(ChoixechTest, EveryCombinationGivesOneOfTwentyNames)
{
    QStringList names;
    for (int mono = 0; mono < 2; ++mono)
        for (int sixteen = 0; sixteen < 2; ++sixteen)
            for (int rate = 0; rate < 5; ++rate)
                names.append(choixech(mono, sixteen, rate == 1, rate == 2, rate == 3, rate == 4));
    // The loops made 2 x 2 x 5 = 20 calls, rate 0 setting no flag, so twenty names left here means
    // no two combinations share one.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 20);
}

struct ResultCase {
    const char *source;
    const char *expected; // nullptr: no result name
};

class ResultNameTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultNameTest, KeepsEverythingUpToTheLastDot)
{
    const ResultCase c = GetParam();
    const std::optional<QString> result = resultName(QString::fromUtf8(c.source));
    if (c.expected == nullptr) {
        EXPECT_FALSE(result.has_value()) << c.source;
    } else {
        // ASSERT leaves the test on an empty optional, so the next line never dereferences one.
        ASSERT_TRUE(result.has_value()) << c.source;
        EXPECT_EQ(*result, QString::fromUtf8(c.expected));
    }
}

// Only what follows the last dot is replaced, so a.b.kar keeps a.b. A dot with nothing before or
// after it is enough; without a dot there is no result.
INSTANTIATE_TEST_SUITE_P(Names, ResultNameTest,
                         ::testing::Values(ResultCase{"Song.mid", "Song.wav"}, ResultCase{"a.b.kar", "a.b.wav"},
                                           ResultCase{"SONG.MID", "SONG.wav"},
                                           ResultCase{"été à Noël.midi", "été à Noël.wav"}, ResultCase{".mid", ".wav"},
                                           ResultCase{"trailing.", "trailing.wav"}, ResultCase{"README", nullptr},
                                           ResultCase{"", nullptr}));

// Minutes are not carried into hours and may pass two digits: 65541 s is 1092 x 60 + 21, giving
// 1092 and 21. Shorter parts are padded with a zero, as 9 s gives 00 and 09.
struct TimeCase {
    qint64 seconds;
    const char *minutes;
    const char *secs;
};

class TimeTextTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTextTest, SplitsIntoTwoDigitMinutesAndSeconds)
{
    const TimeCase c = GetParam();
    Variables vars;
    calctemps(vars, c.seconds);
    EXPECT_EQ(vars.stm, QLatin1String(c.minutes));
    EXPECT_EQ(vars.sts, QLatin1String(c.secs));
    // The number must agree with the text; toInt reads base ten, so 09 is 9 despite its leading
    // zero.
    EXPECT_EQ(vars.s, QString::fromLatin1(c.secs).toInt());
    EXPECT_EQ(vars.m, std::min(QString::fromLatin1(c.minutes).toLongLong(), qint64(32767)));
}

INSTANTIATE_TEST_SUITE_P(Counts, TimeTextTest,
                         ::testing::Values(TimeCase{0, "00", "00"}, TimeCase{9, "00", "09"}, TimeCase{10, "00", "10"},
                                           TimeCase{59, "00", "59"}, TimeCase{60, "01", "00"},
                                           TimeCase{125, "02", "05"}, TimeCase{3600, "60", "00"},
                                           TimeCase{3659, "60", "59"}, TimeCase{6000, "100", "00"},
                                           TimeCase{32767, "546", "07"}, TimeCase{65541, "1092", "21"}));

// From a length in milliseconds, as the sequencer or the MIDI reader gives it,
// to the verdict of the window and the command line.
TEST(LengthRuleTest, JudgesWholeSecondsAndWholeMinutes)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    // Milliseconds are cut, not rounded, to seconds, and negative ones become 0. The limit goes by
    // whole minutes: 3659999 ms gives 3659 s, 60 whole minutes, accepted; one millisecond more
    // gives 3660 s, 61 minutes, too long.
    const struct {
        qint64 milliseconds;
        qint64 seconds;
        LengthVerdict verdict;
    } cases[] = {
        {smallest, 0, LengthVerdict::Empty},
        {-1'000, 0, LengthVerdict::Empty},
        {0, 0, LengthVerdict::Empty},
        {999, 0, LengthVerdict::Empty},
        {1'000, 1, LengthVerdict::Accepted},
        {3'659'999, 3'659, LengthVerdict::Accepted},
        {3'660'000, 3'660, LengthVerdict::TooLong},
        {largest, largest / 1000, LengthVerdict::TooLong},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(lengthSeconds(c.milliseconds), c.seconds);
        EXPECT_EQ(judgeLength(c.seconds), c.verdict);
        EXPECT_EQ(lengthAccepted(c.seconds), c.verdict == LengthVerdict::Accepted);
    }
    // Seconds that no length in milliseconds gives are judged all the same.
    EXPECT_EQ(judgeLength(-1), LengthVerdict::Empty);
    // The smallest qint64 has no positive counterpart, so a rule that negated the value first
    // would overflow here.
    EXPECT_EQ(judgeLength(smallest), LengthVerdict::Empty);
    EXPECT_FALSE(lengthAccepted(-1));
}

struct LabelCase {
    int length;
    int spaces;
};

class NameLabelTest : public ::testing::TestWithParam<LabelCase> {};

// A name of 17 leaves 1.5, rounded to 2, and one of 15 leaves 2.5, also rounded to 2, so both get
// 3 spaces. The lower-case x must survive in both labels: short names are not raised while
// listening.
TEST_P(NameLabelTest, CentresShortNamesWithHalvesToEven)
{
    const LabelCase c = GetParam();
    const QString name(c.length, QLatin1Char('x'));
    const QString expected = QString(c.spaces, QLatin1Char(' ')) + name;
    EXPECT_EQ(nameLabelConversion(name), expected);
    EXPECT_EQ(nameLabelListening(name), expected);
}

// Spaces are (20 - L) / 2 rounded half to even, plus one.
INSTANTIATE_TEST_SUITE_P(Lengths, NameLabelTest,
                         ::testing::Values(LabelCase{20, 1}, LabelCase{19, 1}, LabelCase{18, 2}, LabelCase{17, 3},
                                           LabelCase{15, 3}, LabelCase{14, 4}, LabelCase{13, 5}, LabelCase{7, 7},
                                           LabelCase{5, 9}, LabelCase{0, 11}));

// A name of 20 characters is kept whole behind one space; from 21 on it is cut to its first 20
// with no space, and only the listening label raises the first letter, accented ones included.
TEST(NameLabelTest, LongNamesAreCutAndRaisedWhileListening)
{
    const QString name = QStringLiteral("une chanson tres longue.wav"); // 27 characters
    EXPECT_EQ(nameLabelConversion(name), QStringLiteral("une chanson tres lon"));
    EXPECT_EQ(nameLabelListening(name), QStringLiteral("Une chanson tres lon"));

    const QString accented = QStringLiteral("été indien au bord du lac.wav");
    EXPECT_EQ(nameLabelListening(accented), QStringLiteral("Été indien au bord d"));

    const QString exactly21 = QStringLiteral("abcdefghijklmnopqrstu");
    EXPECT_EQ(nameLabelConversion(exactly21), QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(nameLabelListening(exactly21), QStringLiteral("Abcdefghijklmnopqrst"));
}

// A plain TEST under the fixture's name takes no parameter; the table's runs are reported apart,
// under Counts/TimeTextTest.
TEST(TimeTextTest, LabelTexts)
{
    EXPECT_EQ(elapsedTextConversion(QStringLiteral("02"), QStringLiteral("05")), QStringLiteral(" 02 : 05"));
    EXPECT_EQ(elapsedTextListening(QStringLiteral("00"), QStringLiteral("03")), QStringLiteral("  00 : 03"));
    EXPECT_EQ(durationText(QStringLiteral("100"), QStringLiteral("00")), QStringLiteral("Durée = 100 : 00"));
}

} // namespace
} // namespace conversion
