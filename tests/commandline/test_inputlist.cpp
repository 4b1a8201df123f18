// The inputs of a batch: lists of paths as bytes, folders walked, shares.
#include "commandline/inputlist.h"
#include "commandline/shard.h"
#include "media/files/filename.h"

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
// files and links to folders are left out; a link to a file counts.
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
    ASSERT_EQ(::symlink("../elsewhere", at("midi/sub/linked.mid").constData()), 0);
    ASSERT_EQ(::symlink("nowhere.mid", at("midi/broken.mid").constData()), 0);

    const QByteArray midi = at("midi");
    const std::vector<Input> inputs =
        gatherInputs({bytePath(at("first.mid")), bytePath(midi + '/'), bytePath(at("last.mid"))}, true);
    const std::vector<std::pair<QByteArray, QByteArray>> expected = {
        {at("first.mid"), ""},
        {midi + "/B.MID", ""},
        {midi + "/a.Kar", ""},
        {midi + "/b.mid", ""},
        {midi + "/c.rmi", ""},
        {midi + "/d.mff", ""},
        {midi + "/e.midi", ""},
        {midi + "/link.mid", ""},
        {midi + "/sub/deeper/w.mid", "sub/deeper"},
        {midi + "/sub/y.mid", "sub"},
        {midi + "/z.mid/inside.mid", "z.mid"},
        {midi + "/\xe9t\xe9.mid", ""},
        {at("last.mid"), ""},
    };
    std::vector<std::pair<QByteArray, QByteArray>> found;
    for (const Input &input : inputs) {
        EXPECT_EQ(input.problem, QString()) << input.path.toStdString();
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
    EXPECT_EQ(inputs[0].problem, QStringLiteral("chemin contenant un octet nul"));
}

// The first input to name a result has it, whatever becomes of that input;
// results in different folders of the output are apart.
TEST(SameResults, TheFirstInputToNameAResultHasIt)
{
    const std::vector<Input> inputs = {
        {"/a/chanson.mid", "", ""}, // 0
        {"/b/chanson.kar", "", ""}, // 1: same as 0
        {"/c/chanson.mid", "sub", ""}, // 2: in a sub-folder
        {"/d/chanson.rmi", "sub", ""}, // 3: same as 2
        {"/e/sans-point", "", ""}, // 4: no result name
        {"/e/sans-point", "", ""}, // 5: none either
        {"/a/chanson.mid", "", "illisible"}, // 6: same as 0 all the same
        {"/f/autre.", "", ""}, // 7
    };
    const std::vector<std::optional<std::size_t>> expected = {std::nullopt, 0, std::nullopt, 2, std::nullopt,
                                                              std::nullopt, 0, std::nullopt};
    EXPECT_EQ(earlierSameResults(inputs), expected);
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
