/*
 * Checks which SoundFont path is chosen, and how a packed volume splits into a left and a right
 * gain. The lookup tests lay out files in temporary folders, call findSoundFont, and compare the
 * path found, the named flag and the list of places looked at. A name given by option, variable or
 * setting settles the search even when its file is missing; the folders are searched only when no
 * name is given. The files are empty, so a match here can't depend on their being loadable. The
 * volume test shares nothing with the others and needs no files.
 */
#include "media/engine/outputgains.h"
#include "media/files/filename.h"
#include "media/synth/soundfont.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Creates an empty file, or empties one already there. A failed ASSERT_TRUE returns from this
// helper only: the failure is recorded, but the calling test runs on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// What MIDIWAV_SOUNDFONT holds.
enum class Variable { Unset, Empty, NamesFile, NamesMissingFile };

struct LookupCase {
    const char *name;
    Variable variable;
    QStringList filesInFolder;
    QString expected; // a name in the folder, "$var" for the variable's file, "" for none
};

// The fixture holds no state; it exists so that TEST_P can bind the cases to it. Its tests run
// under the "Cases/" prefix, apart from the plain TESTs that use the same suite name.
class SoundFontLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SoundFontLookup, TakesTheNamedFileOnlyOrSearchesTheFolder)
{
    const LookupCase &c = GetParam();
    QTemporaryDir folder, elsewhere;
    for (const QString &name : c.filesInFolder)
        touch(QDir(folder.path()).filePath(name));
    // Kept in a second folder, so that finding it can only come from the variable and not from the
    // folder search. With NamesMissingFile the path is passed on but the file is never created.
    const QString variableFile = QDir(elsewhere.path()).filePath("chosen.sf2");
    if (c.variable == Variable::NamesFile)
        touch(variableFile);
    const bool named = c.variable == Variable::NamesFile || c.variable == Variable::NamesMissingFile;
    // Empty gives a QString that is empty but not null, Unset a null one. Both must lead to the
    // folder search.
    const QString value = named ? variableFile : c.variable == Variable::Empty ? QStringLiteral("") : QString();

    const media::SoundFontSearch found = media::findSoundFont(value, folder.path());

    if (c.expected == "$var")
        EXPECT_EQ(found.path, variableFile);
    else if (c.expected.isEmpty())
        EXPECT_TRUE(found.path.isEmpty());
    else
        EXPECT_EQ(found.path, QDir(folder.path()).filePath(c.expected));
    // The flag tells that a name was given, not that its file was found: "variableMissing" expects
    // an empty path with named true.
    EXPECT_EQ(found.named, named);
    if (named) {
        // The named file is never replaced by one of the folder's.
        EXPECT_EQ(found.lookedAt, QStringList{variableFile});
    } else {
        EXPECT_EQ(found.lookedAt.first(), QDir(folder.path()).filePath("default-GM.sf2"));
        // The pattern is expected in the list only when the search found nothing, since a hit on
        // default-GM may end it earlier.
        if (found.path.isEmpty())
            EXPECT_TRUE(found.lookedAt.contains(QDir(folder.path()).filePath("*.sf2")));
    }
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation. In "unsetDefault", a.sf2 sorts before default-GM.sf2 and still loses to it; in
// "othersSorted" there is no default, so beta.sf2 wins over zeta.sf2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundFontLookup,
    ::testing::Values(LookupCase{"variable", Variable::NamesFile, {"default-GM.sf2", "a.sf2"}, "$var"},
                      LookupCase{"variableMissing", Variable::NamesMissingFile, {"default-GM.sf2", "a.sf2"}, ""},
                      LookupCase{"variableEmpty", Variable::Empty, {"default-GM.sf2", "a.sf2"}, "default-GM.sf2"},
                      LookupCase{"unsetDefault", Variable::Unset, {"a.sf2", "default-GM.sf2"}, "default-GM.sf2"},
                      LookupCase{"othersSorted", Variable::Unset, {"zeta.sf2", "beta.sf2", "notes.txt"}, "beta.sf2"},
                      LookupCase{"none", Variable::Unset, {"notes.txt"}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SoundFontLookup, UnsetVariableIsNotAPlace)
{
    QTemporaryDir folder;
    const media::SoundFontSearch found = media::findSoundFont(QString(), folder.path());
    EXPECT_TRUE(found.path.isEmpty());
    // Stops the test here if the list is empty, because first() may not be called on an empty
    // list.
    ASSERT_FALSE(found.lookedAt.isEmpty());
    EXPECT_EQ(found.lookedAt.first(), QDir(folder.path()).filePath("default-GM.sf2"));
}

// The .sf2 folder, then the .sf3 folder, each for its kind only: its
// "default-GM" first, then the others in name order.
TEST(SoundFontLookup, TheSf2FolderThenTheSf3Folder)
{
    const struct {
        const char *name;
        QStringList sf2Folder, sf3Folder;
        QString expected; // "sf2/NAME" or "sf3/NAME"; "" for none
    } cases[] = {
        {"both defaults", {"default-GM.sf2"}, {"default-GM.sf3"}, "sf2/default-GM.sf2"},
        {"any .sf2 before the .sf3 default", {"zeta.sf2"}, {"default-GM.sf3", "a.sf3"}, "sf2/zeta.sf2"},
        {"the .sf3 default first there", {}, {"a.sf3", "default-GM.sf3"}, "sf3/default-GM.sf3"},
        {"then the others in name order", {"notes.txt"}, {"zeta.sf3", "beta.sf3"}, "sf3/beta.sf3"},
        {"each folder for its own kind", {"a.sf3", "default-GM.sf3"}, {"a.sf2", "b.sf3"}, "sf3/b.sf3"},
        {"none", {"a.sf3"}, {"a.sf2"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir sf2, sf3;
        for (const QString &name : c.sf2Folder)
            touch(QDir(sf2.path()).filePath(name));
        for (const QString &name : c.sf3Folder)
            touch(QDir(sf3.path()).filePath(name));
        media::SoundFontChoices choices;
        choices.folders = {{sf2.path(), QStringLiteral("sf2")}, {sf3.path(), QStringLiteral("sf3")}};

        const media::SoundFontSearch found = media::findSoundFont(choices);
        QString expected = c.expected;
        // Turns the table's short form into a real path: "sf2/zeta.sf2" becomes zeta.sf2 in the
        // first temporary folder. An empty expectation stays empty and so matches an empty path.
        expected.replace(QStringLiteral("sf2/"), sf2.path() + QLatin1Char('/'));
        expected.replace(QStringLiteral("sf3/"), sf3.path() + QLatin1Char('/'));
        EXPECT_EQ(found.path, expected);
        EXPECT_FALSE(found.named);
        if (expected.isEmpty()) {
            // The whole list is compared, so order counts: the default and then the pattern of one
            // folder, before those of the next.
            const QStringList everywhere = {
                QDir(sf2.path()).filePath("default-GM.sf2"), QDir(sf2.path()).filePath("*.sf2"),
                QDir(sf3.path()).filePath("default-GM.sf3"), QDir(sf3.path()).filePath("*.sf3")};
            EXPECT_EQ(found.lookedAt, everywhere);
        }
    }
}

TEST(OutputGains, SplitsLeftAndRightAndIgnoresOtherDevices)
{
    media::OutputGains gains;
    EXPECT_EQ(gains.waveVolume(), 0xFFFFFFFFu);
    EXPECT_EQ(gains.midiVolume(), 0xFFFFFFFFu);

    // Each call with a foreign device number follows a valid one, so a value wrongly stored would
    // overwrite the one checked below.
    gains.midiOutSetVolume(1, 0x2D2D2D2D);
    gains.waveOutSetVolume(0, 0);
    gains.midiOutSetVolume(0, 0x1234); // not the synthesiser's device
    gains.waveOutSetVolume(1, 0x1234); // not the wave device
    EXPECT_EQ(gains.midiVolume(), 0x2D2D2D2Du);
    EXPECT_EQ(gains.waveVolume(), 0u);

    // The low 16 bits are the left side and the high 16 the right, each divided by 65535: 0x2D2D
    // is 11565, a gain of about 0.176.
    EXPECT_FLOAT_EQ(media::OutputGains::leftGain(0x0000FFFF), 1.0f);
    EXPECT_FLOAT_EQ(media::OutputGains::rightGain(0x0000FFFF), 0.0f);
    EXPECT_FLOAT_EQ(media::OutputGains::leftGain(0xFFFF0000), 0.0f);
    EXPECT_FLOAT_EQ(media::OutputGains::rightGain(0xFFFF0000), 1.0f);
    EXPECT_NEAR(media::OutputGains::leftGain(0x2D2D2D2D), 0x2D2D / 65535.0, 1e-6);
}

} // namespace

TEST(SoundFontLookup, TheOptionThenTheVariableThenTheSettingNameIt)
{
    QTemporaryDir folder, elsewhere;
    // Present in every case, so a missing named file that was wrongly replaced would show up as
    // this path.
    touch(QDir(folder.path()).filePath("default-GM.sf2"));
    const QString option = QDir(elsewhere.path()).filePath("option.sf2");
    const QString variable = QDir(elsewhere.path()).filePath("variable.sf2");
    // A name that is not UTF-8: its bytes reach the file system.
    const QString setting = media::pathFromBytes(QFile::encodeName(elsewhere.path()) + "/r\xe9glage.sf2");
    // These two exist throughout, which makes the first cases test precedence and not mere
    // presence. The setting's file is left out because each case creates or removes it.
    for (const QString &path : {option, variable}) {
        touch(path);
        ASSERT_TRUE(QFileInfo(path).isFile());
    }

    const struct {
        const char *name;
        QString option, variable, setting;
        bool settingExists;
        QString expected; // "" for none
        media::SoundFontChooser chooser;
        bool named;
    } cases[] = {
        {"option first", option, variable, setting, true, option, media::SoundFontChooser::Option, true},
        {"then the variable", "", variable, setting, true, variable, media::SoundFontChooser::Variable, true},
        {"then the setting", "", "", setting, true, setting, media::SoundFontChooser::Setting, true},
        {"a missing setting is not replaced", "", "", setting, false, "", media::SoundFontChooser::Setting, true},
        {"a missing option is not replaced", QDir(elsewhere.path()).filePath("none.sf2"), variable, setting, true, "",
         media::SoundFontChooser::Option, true},
        {"nothing named: the folder", "", "", "", true, QDir(folder.path()).filePath("default-GM.sf2"),
         media::SoundFontChooser::Variable, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The C calls below take these bytes as they are, so the file gets the very name the
        // setting stands for, with its lone 0xE9 byte.
        const QByteArray settingBytes = media::pathBytes(setting);
        if (c.settingExists) {
            FILE *file = std::fopen(settingBytes.constData(), "w");
            ASSERT_TRUE(file);
            std::fclose(file);
        } else {
            // Earlier cases have created the file, so it must go for this one. The result is not
            // checked, as a file already absent serves as well.
            std::remove(settingBytes.constData());
        }
        media::SoundFontChoices choices;
        choices.option = c.option;
        choices.variable = c.variable;
        choices.setting = c.setting;
        choices.folders = {{folder.path(), QStringLiteral("sf2")}};

        const media::SoundFontSearch found = media::findSoundFont(choices);
        EXPECT_EQ(found.path, c.expected);
        EXPECT_EQ(found.named, c.named);
        // The chooser is compared only when something was named; in the last case its value is a
        // mere filler. One place looked at means that neither the lower-ranking names nor the
        // folder were tried.
        if (c.named) {
            EXPECT_EQ(found.namedBy, c.chooser);
            EXPECT_EQ(found.lookedAt.size(), 1);
        }
    }
}
