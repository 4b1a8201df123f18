// The program killed (SIGKILL) in the middle of a recording and in the middle
// of a save: the results folder holds only complete results, the previous one
// whole, no temporary file is left beside them or in the temporary folder, and
// the next start converts as usual. The program runs on the real clock, as
// midiwav_killtarget, in a program folder of the test's own.
#include "mediatestkit.h"
#include "proc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The names in a folder, one line each.
std::string entries(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(QLatin1Char('\n'))
        .toStdString();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files the process has open, by their paths ("... (deleted)" for unnamed ones).
QStringList openFiles(qint64 pid)
{
    QStringList out;
    for (const testsupport::OpenDescriptor &fd : testsupport::openDescriptors(pid))
        out.append(fd.target);
    return out;
}

class KilledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(wavDir()));
        ASSERT_TRUE(QDir().mkpath(tmpDir()));
        ASSERT_TRUE(QFile::link(QStringLiteral(MIDIWAV_TEMPLATE_DIR), root.filePath(QStringLiteral("EchWav"))));
        // The previous result, a complete file of the same name.
        ASSERT_TRUE(mediatest::writeWav(resultPath(), 1, 8, 22050, 22050));
        previous = contents(resultPath());
        ASSERT_FALSE(previous.isEmpty());
    }

    QString binDir() const { return root.filePath(QStringLiteral("bin")); }
    QString wavDir() const { return root.filePath(QStringLiteral("bin/Wav")); }
    QString tmpDir() const { return root.filePath(QStringLiteral("tmp")); }
    QString resultPath() const { return wavDir() + QStringLiteral("/tune.wav"); }

    QString writeSource(std::uint32_t ms)
    {
        const QString path = root.filePath(QStringLiteral("tune.mid"));
        EXPECT_TRUE(mediatest::writeMidi(path, {{0, {0x90, 60, 100}}, {ms, {0x80, 60, 0}}}, 500, ms));
        return path;
    }

    void start(QProcess &program, const QStringList &options, const QString &source)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmpDir());
        // As in a desktop session: else Qt makes one in the temporary folder.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.insert(QStringLiteral("MIDIWAV_SOUNDFONT"), mediatest::smallSoundFont);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(MIDIWAV_KILLTARGET), options + QStringList{binDir(), source});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // Waits up to `limitMs` for a line of the program's output that starts with `prefix`.
    static bool waitForLine(QProcess &program, const QString &prefix, int limitMs)
    {
        QString seen;
        for (int waited = 0; waited < limitMs; waited += 100) {
            while (program.canReadLine()) {
                const QString line = QString::fromUtf8(program.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return true;
                seen += line + QLatin1Char('\n');
            }
            if (program.state() == QProcess::NotRunning)
                break;
            program.waitForReadyRead(100);
        }
        ADD_FAILURE() << "no \"" << prefix.toStdString() << "\"; the program said:\n" << seen.toStdString();
        return false;
    }

    void kill(QProcess &program)
    {
        program.kill();
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    }

    // What a kill may leave: the previous result, and nothing else anywhere.
    void expectOnlyThePreviousResult()
    {
        EXPECT_EQ(entries(wavDir()), "tune.wav");
        EXPECT_EQ(contents(resultPath()), previous);
        EXPECT_EQ(entries(binDir()), "Wav");
        EXPECT_EQ(entries(tmpDir()), "");
    }

    // The next start converts the file and replaces the previous result.
    void expectTheNextStartToWork(const QString &source, double seconds)
    {
        QProcess program;
        start(program, {}, source);
        ASSERT_TRUE(waitForLine(program, QStringLiteral("Travail terminé. Résultat en "), 30000));
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_EQ(entries(wavDir()), "tune.wav");
        EXPECT_EQ(entries(tmpDir()), "");
        const mediatest::Wav result = mediatest::readWav(resultPath());
        ASSERT_TRUE(result.ok);
        // The file and the half-second pause.
        EXPECT_NEAR(double(result.frames) / result.rate, seconds + 0.5, 0.05);
    }

    QTemporaryDir root;
    QTemporaryDir runtimeDir;
    QByteArray previous;
};

TEST_F(KilledProgram, InTheMiddleOfARecording)
{
    const QString source = writeSource(30000);
    QProcess program;
    start(program, {}, source);
    ASSERT_TRUE(waitForLine(program, QStringLiteral("Lecture du fichier ci-dessus en cours"), 30000));
    // The recording spools to an unnamed file in the temporary folder.
    bool spooling = false;
    for (int waited = 0; waited < 5000 && !spooling; waited += 100) {
        spooling = openFiles(program.processId()).filter(tmpDir() + QStringLiteral("/")).size() == 1;
        mediatest::pause(100);
    }
    ASSERT_TRUE(spooling) << openFiles(program.processId()).join(QLatin1Char(' ')).toStdString();
    mediatest::pause(500);
    kill(program);
    expectOnlyThePreviousResult();
    expectTheNextStartToWork(writeSource(1000), 1.0);
}

TEST_F(KilledProgram, InTheMiddleOfASave)
{
    const QString source = writeSource(1000);
    QProcess program;
    start(program, {QStringLiteral("--hold-mid-save")}, source);
    ASSERT_TRUE(waitForLine(program, QStringLiteral("mid-save"), 30000));
    // The result's temporary file is open in the results folder.
    EXPECT_EQ(openFiles(program.processId()).filter(wavDir() + QStringLiteral("/")).size(), 1)
        << openFiles(program.processId()).join(QLatin1Char(' ')).toStdString();
    kill(program);
    expectOnlyThePreviousResult();
    expectTheNextStartToWork(source, 1.0);
}

} // namespace
