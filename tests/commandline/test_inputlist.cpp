// The inputs of a batch: lists of paths as bytes, folders walked, shares.
#include "commandline/inputlist.h"
#include "commandline/shard.h"
#include "media/files/filename.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace commandline;

namespace {

// Paths made of bytes, as the file system holds them.
QString bytePath(const QByteArray &bytes)
{
    return media::pathFromBytes(bytes);
}

bool writeBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

class InputList : public ::testing::Test {
protected:
    QByteArray at(const QByteArray &relative) const { return root + '/' + relative; }
    QTemporaryDir dir;
    const QByteArray root = dir.path().toUtf8();
};

TEST_F(InputList, ListsAreReadAsBytes)
{
    const struct {
        const char *name;
        QByteArray content;
        bool nullSeparated;
        QList<QByteArray> paths;
    } cases[] = {
        {"lines, Latin-1, empty lines skipped, no last newline",
         "a.mid\n\n/x/\xe9t\xe9.mid\n  spaced .mid\nlast.kar",
         false,
         {"a.mid", "/x/\xe9t\xe9.mid", "  spaced .mid", "last.kar"}},
        {"lines ending with CR keep it: it is a byte of the name", "a.mid\r\n", false, {"a.mid\r"}},
        {"NUL-separated, newlines inside names",
         QByteArray("deux\nlignes.mid\0b.mid\0\0", 22),
         true,
         {"deux\nlignes.mid", "b.mid"}},
        {"NUL-separated, no last NUL", QByteArray("a.mid\0b.mid", 11), true, {"a.mid", "b.mid"}},
        {"empty", "", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(at("list"), c.content));
        QStringList paths{QStringLiteral("given.mid")};
        EXPECT_EQ(readPathList(bytePath(at("list")), c.nullSeparated, paths), QString());
        QList<QByteArray> read;
        for (const QString &path : paths)
            read.append(media::pathBytes(path));
        EXPECT_EQ(read, QList<QByteArray>{"given.mid"} + c.paths);
    }
}

TEST_F(InputList, AListThatCannotBeReadIsToldWhy)
{
    QStringList paths;
    EXPECT_EQ(readPathList(bytePath(at("absente")), false, paths),
              QStringLiteral("Aucun fichier ou dossier de ce type"));
    EXPECT_EQ(readPathList(bytePath(root), false, paths), QStringLiteral("est un dossier"));
    EXPECT_TRUE(paths.isEmpty());
}

// A folder is walked for the window's patterns, any case, in the byte order of
// the names, its sub-folders at their place in that order; hidden names, other
// files and links to folders are left out; a link to a file counts, and so
// does a link to nothing, to be refused as a missing file is.
TEST_F(InputList, FoldersAreWalkedInByteOrder)
{
    for (const char *folder : {"midi", "midi/sub", "midi/sub/deeper", "midi/.cache", "midi/z.mid", "elsewhere"})
        ASSERT_EQ(::mkdir(at(folder).constData(), 0755), 0) << folder;
    for (const char *file : {"midi/b.mid", "midi/B.MID", "midi/a.Kar", "midi/c.rmi", "midi/d.mff", "midi/e.midi",
                             "midi/notes.txt", "midi/mid", "midi/.hidden.mid", "midi/.cache/x.mid", "midi/sub/y.mid",
                             "midi/sub/deeper/w.mid", "midi/z.mid/inside.mid", "midi/\xe9t\xe9.mid", "elsewhere/o.mid"})
        ASSERT_TRUE(writeBytes(at(file), "MThd")) << file;
    ASSERT_EQ(::symlink("../elsewhere/o.mid", at("midi/link.mid").constData()), 0);
    ASSERT_EQ(::symlink("..", at("midi/sub/up").constData()), 0);
    ASSERT_EQ(::symlink("../../elsewhere", at("midi/sub/linked.mid").constData()), 0);
    ASSERT_EQ(::symlink("nowhere.mid", at("midi/broken.mid").constData()), 0);
    ASSERT_EQ(::symlink("nowhere.txt", at("midi/broken.txt").constData()), 0);

    const QByteArray midi = at("midi");
    const std::vector<Input> inputs =
        gatherInputs({bytePath(at("first.mid")), bytePath(midi + '/'), bytePath(at("last.mid"))}, true);
    const std::vector<std::pair<QByteArray, QByteArray>> expected = {
        {at("first.mid"), ""},         {midi + "/B.MID", ""},
        {midi + "/a.Kar", ""},         {midi + "/b.mid", ""},
        {midi + "/broken.mid", ""},    {midi + "/c.rmi", ""},
        {midi + "/d.mff", ""},         {midi + "/e.midi", ""},
        {midi + "/link.mid", ""},      {midi + "/sub/deeper/w.mid", "sub/deeper"},
        {midi + "/sub/y.mid", "sub"},  {midi + "/z.mid/inside.mid", "z.mid"},
        {midi + "/\xe9t\xe9.mid", ""}, {at("last.mid"), ""},
    };
    std::vector<std::pair<QByteArray, QByteArray>> found;
    for (const Input &input : inputs) {
        EXPECT_EQ(input.problem.code, QString()) << input.path.toStdString();
        found.emplace_back(media::pathBytes(input.path), media::pathBytes(input.resultFolder));
    }
    EXPECT_EQ(found, expected);

    // Without --recursive a folder is an input like another, refused later.
    const std::vector<Input> flat = gatherInputs({bytePath(midi)}, false);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].path, bytePath(midi));
}

// A path read from a list may hold a NUL byte (a list in the wrong format): it
// names no file, and is refused as it stands.
TEST_F(InputList, APathWithANulByteIsRefused)
{
    ASSERT_TRUE(writeBytes(at("list"), QByteArray("a\0b.mid\n", 8)));
    QStringList paths;
    ASSERT_EQ(readPathList(bytePath(at("list")), false, paths), QString());
    const std::vector<Input> inputs = gatherInputs(paths, true);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].problem.code, QStringLiteral("invalid_path"));
    EXPECT_EQ(inputs[0].problem.text, QStringLiteral("chemin contenant un octet nul"));
}

// With a base, each result keeps its source's path relative to it, the two
// compared as text made absolute and clean, byte for byte, a whole name at a
// time; what is not under the base is refused.
TEST_F(InputList, ResultsKeepTheirPathUnderTheBase)
{
    for (const char *folder : {"base", "base/rock", "base/rock/deep", "based", "base/\xe9t\xe9"})
        ASSERT_EQ(::mkdir(at(folder).constData(), 0755), 0) << folder;
    for (const char *file : {"base/rock/a.mid", "base/rock/deep/b.kar", "base/\xe9t\xe9/c.mid"})
        ASSERT_TRUE(writeBytes(at(file), "MThd")) << file;
    ASSERT_EQ(::symlink("base", at("link").constData()), 0);
    // Relative paths start from the current folder: this test's own, for a while.
    const QByteArray current = QDir::currentPath().toUtf8();
    ASSERT_EQ(::chdir(root.constData()), 0);

    const struct {
        const char *name;
        QByteArray base;
        QByteArray path;
        bool recursive;
        std::vector<std::pair<QByteArray, QByteArray>> inputs; // path, result folder; or outside the base
    } cases[] = {
        {"a file in a sub-folder", at("base"), at("base/rock/a.mid"), false, {{at("base/rock/a.mid"), "rock"}}},
        {"at the top of the base", at("base"), at("base/x.mid"), false, {{at("base/x.mid"), ""}}},
        {"the base ends with /", at("base/"), at("base/rock/a.mid"), false, {{at("base/rock/a.mid"), "rock"}}},
        {"both relative", "./base", "base//rock/./deep/b.kar", false, {{"base//rock/./deep/b.kar", "rock/deep"}}},
        {"the root as base", "/", at("base/rock/a.mid"), false, {{at("base/rock/a.mid"), root.mid(1) + "/base/rock"}}},
        {"\"..\" taken out by its text",
         at("based/../base"),
         at("base/rock/../rock/a.mid"),
         false,
         {{at("base/rock/../rock/a.mid"), "rock"}}},
        {"names are bytes",
         at("base/\xe9t\xe9"),
         at("base/\xe9t\xe9/c.mid"),
         false,
         {{at("base/\xe9t\xe9/c.mid"), ""}}},
        {"a folder walked from the base",
         at("base"),
         at("base/rock"),
         true,
         {{at("base/rock/a.mid"), "rock"}, {at("base/rock/deep/b.kar"), "rock/deep"}}},
        {"a folder ending with / walked",
         at("base"),
         at("base/rock/deep/"),
         true,
         {{at("base/rock/deep/b.kar"), "rock/deep"}}},
        {"the base walked",
         at("base"),
         at("base"),
         true,
         {{at("base/rock/a.mid"), "rock"},
          {at("base/rock/deep/b.kar"), "rock/deep"},
          {at("base/\xe9t\xe9/c.mid"), "\xe9t\xe9"}}},
        // Refused:
        {"a name that only begins like the base", at("base"), at("based/a.mid"), false, {{at("based/a.mid"), {}}}},
        {"elsewhere", at("base"), "/tmp/a.mid", false, {{"/tmp/a.mid", {}}}},
        {"out by \"..\"", at("base"), at("base/../a.mid"), false, {{at("base/../a.mid"), {}}}},
        {"the base itself, as a file",
         at("base/rock/a.mid"),
         at("base/rock/a.mid"),
         false,
         {{at("base/rock/a.mid"), {}}}},
        {"through a link: no link is followed",
         at("base"),
         at("link/rock/a.mid"),
         false,
         {{at("link/rock/a.mid"), {}}}},
        {"a folder walked outside the base", at("base/rock"), at("based"), true, {{at("based"), {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Input> inputs = gatherInputs({bytePath(c.path)}, c.recursive, bytePath(c.base));
        ASSERT_EQ(inputs.size(), c.inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(media::pathBytes(inputs[i].path), c.inputs[i].first);
            if (c.inputs[i].second.isNull()) {
                EXPECT_EQ(inputs[i].problem.code, QStringLiteral("outside_base"));
                EXPECT_EQ(inputs[i].problem.text,
                          QStringLiteral("hors du dossier de --base ")
                              + media::displayedPath(media::absolutePath(bytePath(c.base))));
                EXPECT_EQ(inputs[i].resultFolder, QString());
            } else {
                EXPECT_EQ(inputs[i].problem.code, QString());
                EXPECT_EQ(media::pathBytes(inputs[i].resultFolder), c.inputs[i].second);
            }
        }
    }
    ASSERT_EQ(::chdir(current.constData()), 0);
}

// The first input to claim a name keeps it, whatever becomes of that input;
// results in different folders of the output are apart. An input refused
// while gathering, or for a clash, claims nothing.
TEST(SameResults, TheFirstInputToNameAResultHasIt)
{
    const Reason unreachable{QStringLiteral("EACCES"), QStringLiteral("Permission non accordée")};
    const std::vector<Input> inputs = {
        {"/a/chanson.mid", "", {}}, // 0
        {"/b/chanson.kar", "", {}}, // 1: same as 0
        {"/c/chanson.mid", "sub", {}}, // 2: in a sub-folder
        {"/d/chanson.rmi", "sub", {}}, // 3: same as 2
        {"/e/sans-point", "", {}}, // 4: no result name
        {"/e/sans-point", "", {}}, // 5: none either
        {"/f/autre.mid", "", unreachable}, // 6: refused, claims nothing
        {"/g/autre.mid", "", {}}, // 7: so has its name
        {"/f/autre.", "", {}}, // 8: same as 7
    };
    const std::vector<std::optional<SameResult>> expected = {std::nullopt,
                                                             SameResult{0, "chanson.flac"},
                                                             std::nullopt,
                                                             SameResult{2, "sub/chanson.flac"},
                                                             std::nullopt,
                                                             std::nullopt,
                                                             std::nullopt,
                                                             std::nullopt,
                                                             SameResult{7, "autre.flac"}};
    EXPECT_EQ(earlierSameResults(inputs, QStringLiteral("flac"), media::StemMode::None), expected);
}

// With stems, an input claims every name its stems may have: a stem's name
// and another input's result are one name, whichever comes first.
TEST(SameResults, StemsClaimTheirNames)
{
    using media::StemMode;
    const struct {
        const char *name;
        StemMode stems;
        std::vector<const char *> sources; // each in the output's top folder but "sub/..."
        std::vector<std::optional<SameResult>> expected;
    } cases[] = {
        {"a stem, then the source of that name",
         StemMode::Channel,
         {"x.mid", "x.ch01.mid", "x.ch16.kar"},
         {std::nullopt, SameResult{0, "x.ch01.wav"}, SameResult{0, "x.ch16.wav"}}},
        {"the source first: the input with the stems is refused",
         StemMode::Channel,
         {"x.ch01.mid", "x.mid", "x.midi"},
         {std::nullopt, SameResult{0, "x.ch01.wav"}, SameResult{0, "x.ch01.wav"}}},
        {"names no channel gives",
         StemMode::Channel,
         {"x.mid", "x.ch00.mid", "x.ch17.mid", "x.ch1.mid", "x.CH01.mid", "x.tr01.mid", "y.ch01.mid", "x.y.ch01.mid"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt}},
        {"the channels of the ports after the first",
         StemMode::Channel,
         {"x.mid", "x.p2ch01.mid", "x.p16ch16.mid", "p2.p2ch10.mid", "p2.mid"},
         {std::nullopt, SameResult{0, "x.p2ch01.wav"}, SameResult{0, "x.p16ch16.wav"}, std::nullopt,
          SameResult{3, "p2.p2ch10.wav"}}},
        {"names no port gives",
         StemMode::Channel,
         {"x.mid", "x.p1ch01.mid", "x.p17ch01.mid", "x.p02ch01.mid", "x.p2ch17.mid", "x.p2ch1.mid", "x.p2.mid",
          "x.pch01.mid", "x.P2ch01.mid"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt}},
        {"no stems, no claim", StemMode::None, {"x.mid", "x.ch01.mid"}, {std::nullopt, std::nullopt}},
        {"a stem of a stem, and dots in the name",
         StemMode::Channel,
         {"x.y.mid", "x.y.ch02.mid", "x.y.ch02.ch03.mid"},
         {std::nullopt, SameResult{0, "x.y.ch02.wav"}, std::nullopt}},
        {"other folders are apart", StemMode::Channel, {"x.mid", "sub/x.ch01.mid"}, {std::nullopt, std::nullopt}},
        {"tracks, by number or with a name, however many",
         StemMode::Track,
         {"x.mid", "x.tr01.mid", "x.tr12-Piano_droit.mid", "x.tr100.mid", "x.tr03-a-b_c.mid",
          "x.tr04-abcdefghijklmnopqrstuvwxyz012345.mid"},
         {std::nullopt, SameResult{0, "x.tr01.wav"}, SameResult{0, "x.tr12-Piano_droit.wav"},
          SameResult{0, "x.tr100.wav"}, SameResult{0, "x.tr03-a-b_c.wav"},
          SameResult{0, "x.tr04-abcdefghijklmnopqrstuvwxyz012345.wav"}}},
        {"names no track gives",
         StemMode::Track,
         {"x.mid", "x.tr1.mid", "x.tr00.mid", "x.tr012.mid", "x.tr01-.mid", "x.tr01-_a.mid", "x.tr01-a_.mid",
          "x.tr01-a b.mid", "x.tr01-\xc3\xa9t\xc3\xa9.mid", "x.tr05-abcdefghijklmnopqrstuvwxyz0123456.mid",
          "x.ch01.mid"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a track's stem first",
         StemMode::Track,
         {"x.tr02-Basse.mid", "x.mid"},
         {std::nullopt, SameResult{0, "x.tr02-Basse.wav"}}},
        // x.mid is refused for x.tr01.wav, so x.tr02.mid may go on: the only
        // input that would write it is refused.
        {"an input refused claims nothing",
         StemMode::Track,
         {"x.tr01.mid", "x.mid", "x.tr02.mid"},
         {std::nullopt, SameResult{0, "x.tr01.wav"}, std::nullopt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Input> inputs;
        for (const char *source : c.sources) {
            const QString path = QString::fromUtf8(source);
            inputs.push_back(
                {QStringLiteral("/m/") + path, media::folderOf(path) == u"." ? QString() : media::folderOf(path), {}});
        }
        EXPECT_EQ(earlierSameResults(inputs, QStringLiteral("wav"), c.stems), c.expected);
    }
}

// However many shares, each input belongs to exactly one, and the shares differ
// by one input at most.
TEST(Shards, EveryInputBelongsToExactlyOneShare)
{
    for (int count = 1; count <= 9; ++count) {
        std::vector<int> sizes(std::size_t(count), 0);
        for (std::size_t position = 0; position < 100; ++position) {
            int owners = 0;
            for (int index = 1; index <= count; ++index) {
                if (inShard(position, {index, count})) {
                    ++owners;
                    ++sizes[std::size_t(index - 1)];
                }
            }
            EXPECT_EQ(owners, 1) << position << " of " << count;
        }
        const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
        EXPECT_LE(*largest - *smallest, 1) << count;
    }
    const std::optional<Shard> parsed = parseShard(u"3/10");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->index, 3);
    EXPECT_EQ(parsed->count, 10);
}

} // namespace
