/*
 * Checks that a file name survives as bytes whatever its encoding: pathFromBytes carries it in a
 * QString, pathBytes gives the same bytes back, and displayedPath makes the text that the user
 * sees. One table of awkward names feeds both the round-trip test and the last part of the URL
 * test. The tests that need real files make them with raw system calls in a temporary folder, so
 * that the names on disk hold exactly the bytes written here, and then read them back through the
 * media functions.
 */
#include "media/files/filename.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using media::pathBytes;
using media::pathFromBytes;

// U+FFFD stands in the displayed text once for each byte that is not part of valid UTF-8, not once
// for each broken sequence: the two bytes c0 af show two marks, and f4 90 80 80 shows four.
const QChar mark(0xFFFD);

// Names an old collection may hold, each with what the user is shown of it.
struct Name {
    const char *what;
    QByteArray bytes;
    // Null when the displayed form is not checked, as for the entry with every byte.
    QString shown;
};

// A hexadecimal escape runs on for as long as hexadecimal digits follow, so a byte placed before a
// letter from a to f would need the literal split. The letters that follow the escapes here, such
// as t and u, end them.
const Name names[] = {
    {"ASCII", "song.mid", QStringLiteral("song.mid")},
    {"UTF-8", "Ch\xc5\x93ur d'\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5.mid", QStringLiteral("Chœur d'été 🎵.mid")},
    {"Latin-1", "chanson_\xe9t\xe9.mid", QStringLiteral("chanson_") + mark + u't' + mark + QStringLiteral(".mid")},
    {"lone continuation bytes", "\x80\xbf.mid", QString(2, mark) + QStringLiteral(".mid")},
    {"sequence cut short", "a\xc3", QStringLiteral("a") + mark},
    {"overlong slash", "\xc0\xaf.mid", QString(2, mark) + QStringLiteral(".mid")},
    {"encoded surrogate, as the carried form of a byte would be", "\xed\xb2\x80.mid",
     QString(3, mark) + QStringLiteral(".mid")},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", QString(4, mark)},
    {"leading dash and newline", "-x\nb.mid", QStringLiteral("-x\nb.mid")},
    {"every byte from 1 to 255 but '/'",
     [] {
         QByteArray all;
         // Zero is left out because it ends a C string and so cannot be in a file name, and '/'
         // because it separates components. That leaves 254 bytes, among them control characters
         // and bytes that are not UTF-8.
         for (int b = 1; b < 256; ++b) {
             if (b != '/')
                 all += char(b);
         }
         return all;
     }(),
     QString()},
};

TEST(FileNames, KeepTheirBytesAndShowMarksWhereTheyAreNotUtf8)
{
    for (const Name &name : names) {
        SCOPED_TRACE(name.what);
        const QString carried = pathFromBytes(name.bytes);
        EXPECT_EQ(pathBytes(carried), name.bytes);
        if (!name.shown.isNull()) {
            EXPECT_EQ(media::displayedPath(carried), name.shown);
        }
        // A name that is UTF-8 is the plain QString that Qt makes of it.
        if (QString::fromUtf8(name.bytes).toUtf8() == name.bytes) {
            // The condition holds only for valid UTF-8: fromUtf8 turns a bad byte into U+FFFD,
            // which encodes back as ef bf bd and so no longer equals the original. For such names
            // the carried form must not differ from an ordinary QString, so that they compare
            // equal to strings made elsewhere.
            EXPECT_EQ(carried, QString::fromUtf8(name.bytes));
        }
    }
}

TEST(FileNames, ComponentsAndAbsolutePaths)
{
    const QString latin1 = pathFromBytes("chanson_\xe9t\xe9.mid");
    EXPECT_EQ(media::fileNameOf(QStringLiteral("/a/b/") + latin1), latin1);
    EXPECT_EQ(media::fileNameOf(latin1), latin1);
    const QString latin1Folder = pathFromBytes("/a/dossier_\xe9");
    EXPECT_EQ(media::folderOf(latin1Folder + u'/' + latin1), latin1Folder);
    // A file directly under the root keeps the slash as its folder, and a bare name has the
    // current folder, so neither gives an empty string.
    EXPECT_EQ(media::folderOf(QStringLiteral("/") + latin1), QStringLiteral("/"));
    EXPECT_EQ(media::folderOf(latin1), QStringLiteral("."));
    // The "." and the doubled slash vanish, and ".." removes "b", which leaves /a/ before the
    // name.
    EXPECT_EQ(media::absolutePath(QStringLiteral("/a/./b//../") + latin1), QStringLiteral("/a/") + latin1);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path()) + "/dossier_\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked. The relative name is resolved while that folder's own path holds a byte that is not
    // UTF-8.
    ASSERT_EQ(::chdir(folder.constData()), 0);
    const QString absolute = media::absolutePath(QStringLiteral("./-") + latin1);
    ASSERT_EQ(::chdir(QFile::encodeName(previous).constData()), 0);
    EXPECT_EQ(pathBytes(absolute), folder + "/-chanson_\xe9t\xe9.mid");
}

TEST(FileNames, AFolderIsReadByItsBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    // 251 letters and the 4 of ".mid" make 255 bytes, the usual limit for one name on Linux file
    // systems.
    const QByteArray longest = QByteArray(251, 'n') + ".mid";
    const QList<QByteArray> files = {"chanson_\xe9t\xe9.mid", "bad_\xff\xfe.kar", "new\nline.mid", "-tiret.mid",
                                     longest};
    for (const QByteArray &file : files) {
        const int fd = ::open((folder + '/' + file).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << file.toStdString();
        ::close(fd);
    }
    // Left out: hidden files, folders, and links to nothing.
    ASSERT_EQ(::mkdir((folder + "/dossier.mid").constData(), 0700), 0);
    // A failed open returns -1, and close(-1) fails in turn, so this one assertion covers both
    // calls.
    ASSERT_EQ(::close(::open((folder + "/.cach\xe9.mid").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    ASSERT_EQ(::symlink("nowhere", (folder + "/lien.mid").constData()), 0);
    // Kept: a link to a file.
    ASSERT_EQ(::symlink(files[0].constData(), (folder + "/lien_\xe9.mid").constData()), 0);

    // Both lists are compared as sorted bytes, so the test does not depend on the order in which
    // the folder is read.
    QList<QByteArray> listed;
    for (const QString &name : media::filesIn(dir.path())) {
        listed.append(pathBytes(name));
        EXPECT_TRUE(media::isFile(dir.path() + u'/' + name)) << listed.last().toStdString();
    }
    QList<QByteArray> expected = files;
    expected.append("lien_\xe9.mid");
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(media::isFile(dir.path() + QStringLiteral("/dossier.mid")));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(media::filesIn(dir.path() + QStringLiteral("/absent")).isEmpty());
}

TEST(FileNames, ADroppedFileUrlKeepsItsBytes)
{
    // As a file manager encodes them in text/uri-list: percent-encoded bytes.
    const struct {
        const char *url;
        QByteArray path; // empty: no local file
    } cases[] = {
        {"file:///tmp/chanson_%E9t%E9.mid", "/tmp/chanson_\xe9t\xe9.mid"},
        {"file:///tmp/Ch%C5%93ur%20d'%C3%A9t%C3%A9.mid", "/tmp/Ch\xc5\x93ur d'\xc3\xa9t\xc3\xa9.mid"},
        {"file:///tmp/100%25.kar", "/tmp/100%.kar"},
        {"file://localhost/tmp/a.mid", "/tmp/a.mid"},
        {"file://autre-machine/tmp/a.mid", ""},
        {"https://example.org/a.mid", ""},
    };
    for (const auto &c : cases) {
        const QString path = media::localPathOf(QUrl::fromEncoded(c.url));
        EXPECT_EQ(pathBytes(path), c.path) << c.url;
    }
    // What Qt makes of a path, given back as it was.
    for (const Name &name : names) {
        const QString path = QStringLiteral("/tmp/") + pathFromBytes(name.bytes);
        QUrl url(QStringLiteral("file://"));
        // Percent-encoding leaves only ASCII, so fromLatin1 loses nothing. The slash is exempted
        // to remain a separator, and a literal '%' in a name would become %25.
        url.setPath(QString::fromLatin1(QByteArray("/tmp/" + name.bytes).toPercentEncoding("/")), QUrl::StrictMode);
        EXPECT_EQ(media::localPathOf(url), path) << name.what;
    }
}

TEST(FileNames, FoldersAreToldFromFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkdir((folder + "/dossier_\xe9").constData(), 0700), 0);
    // The link's target is relative, so it is resolved from the folder that holds the link. The
    // link must count as a directory because its target is one.
    ASSERT_EQ(::symlink("dossier_\xe9", (folder + "/lien").constData()), 0);
    ASSERT_EQ(::close(::open((folder + "/f.mid").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    EXPECT_TRUE(media::isDirectory(pathFromBytes(folder + "/dossier_\xe9")));
    EXPECT_TRUE(media::isDirectory(pathFromBytes(folder + "/lien")));
    EXPECT_FALSE(media::isDirectory(pathFromBytes(folder + "/f.mid")));
    EXPECT_FALSE(media::isDirectory(pathFromBytes(folder + "/absent")));
}

} // namespace
