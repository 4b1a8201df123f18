// Where midiwav --convert needs room: only in its output folder, the size of its
// results. Run in a mount namespace of its own: the folders are small tmpfs.
#include "commandlinekit.h"
#include "mounts.h"
#include "tests/midi/midifilebuilder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using commandlinetest::contents;
using commandlinetest::Outcome;
using testsupport::ScopedMount;

namespace {

const QString source = commandlinetest::midi(QStringLiteral("fanfare.midi"));

Outcome convert(const QString &output, const QString &temporaryFolder)
{
    QProcessEnvironment env = commandlinetest::environment();
    env.insert(QStringLiteral("TMPDIR"), temporaryFolder);
    return commandlinetest::run({.arguments = {QStringLiteral("--convert"), QStringLiteral("--format=s1644"),
                                               QStringLiteral("--output=") + output, source},
                                 .environment = env});
}

std::int64_t framesOf(const QString &path)
{
    const mediatest::Wav wav = mediatest::readWavHeader(path);
    return wav.ok ? wav.frames : -1;
}

// A temporary folder that takes nothing, full or read-only, does not stop a
// conversion: nothing is written there.
TEST(ConvertSpace, NeedsNothingOfTheTemporaryFolder)
{
    for (const bool readOnly : {false, true}) {
        QTemporaryDir tmp;
        QTemporaryDir out;
        const ScopedMount mount =
            readOnly ? ScopedMount::readOnly(tmp.path()) : ScopedMount::tmpfs(tmp.path(), 64 * 1024);
        ASSERT_TRUE(mount.ok()) << mount.error().toStdString();
        if (!readOnly)
            ASSERT_TRUE(testsupport::fillUp(tmp.path()));
        const QStringList before = contents(tmp.path());

        const Outcome outcome = convert(out.path(), tmp.path());
        EXPECT_EQ(outcome.status, 0) << (readOnly ? "read-only" : "full") << ": " << outcome.err.toStdString();
        EXPECT_EQ(contents(out.path()), QStringList{QStringLiteral("fanfare.wav")});
        // 2.1 s of music and half a second.
        EXPECT_NEAR(double(framesOf(QDir(out.path()).filePath(QStringLiteral("fanfare.wav")))), 2.6 * 44100,
                    0.1 * 44100);
        EXPECT_EQ(contents(tmp.path()), before);
    }
}

// An output folder too small for the result: the failure names that folder's
// result, nothing is left there, and the run says it failed.
TEST(ConvertSpace, AFullOutputFolderIsToldAndLeavesNothing)
{
    QTemporaryDir out;
    QTemporaryDir tmp;
    // The result takes about 550 kB.
    const ScopedMount mount = ScopedMount::tmpfs(out.path(), 256 * 1024);
    ASSERT_TRUE(mount.ok()) << mount.error().toStdString();

    const Outcome outcome = convert(out.path(), tmp.path());
    EXPECT_EQ(outcome.status, 1);
    const QString result = QDir(out.path()).filePath(QStringLiteral("fanfare.wav"));
    EXPECT_TRUE(outcome.errText().contains(source + QStringLiteral(" : impossible d'écrire ") + result))
        << outcome.err.toStdString();
    EXPECT_TRUE(contents(out.path()).isEmpty()) << contents(out.path()).join(' ').toStdString();
    EXPECT_TRUE(contents(tmp.path()).isEmpty());
}

// Room for a result but not for its notes: the result is not put in place
// either, and nothing of it is left.
TEST(ConvertSpace, NotesWithoutRoomLeaveNoResult)
{
    QTemporaryDir out;
    QTemporaryDir in;
    // 20000 short notes in 11 s: 120 kB of 8-bit mono at 11 kHz, 1.5 MB of notes.
    miditest::Track track;
    for (int note = 0; note < 20000; ++note)
        track.event(1, {0x90, std::uint8_t(36 + note % 48), 100});
    const QString many = QDir(in.path()).filePath(QStringLiteral("many.mid"));
    ASSERT_TRUE(commandlinetest::writeFile(many, miditest::smf(0, 960, {track.end(0)})));
    const ScopedMount mount = ScopedMount::tmpfs(out.path(), 512 * 1024);
    ASSERT_TRUE(mount.ok()) << mount.error().toStdString();

    const Outcome outcome = commandlinetest::convert(
        {QStringLiteral("--format=m811"), QStringLiteral("--notes"), QStringLiteral("--output=") + out.path(), many});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errText().contains(QStringLiteral("Aucun espace disponible"))) << outcome.err.toStdString();
    EXPECT_TRUE(contents(out.path()).isEmpty()) << contents(out.path()).join(' ').toStdString();
}

} // namespace
