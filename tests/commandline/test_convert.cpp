// midiwav --convert run as a process, as a user runs it: no window, no display.
#include "mediatestkit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace mediatest;

namespace {

const QString program = QStringLiteral(MIDIWAV_PROGRAM);
const QString windowRecording = QStringLiteral(MIDIWAV_WINDOW_RECORDING);
const QString midiDir = QStringLiteral(MIDIWAV_MIDI_DIR);
const QString templateDir = QStringLiteral(MIDIWAV_TEMPLATE_DIR);

QString midi(const QString &name)
{
    return QDir(midiDir).absoluteFilePath(name);
}

struct Outcome {
    int exitCode = -1;
    QString err;
};

// Without a display of any kind.
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

Outcome run(const QString &command, const QStringList &arguments, const QProcessEnvironment &env = environment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(command, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    Outcome result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Outcome convert(const QStringList &arguments)
{
    return run(program, QStringList{QStringLiteral("--convert")} + arguments);
}

QByteArray bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What is in a folder, hidden files too.
QStringList contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class Convert : public ::testing::Test {
protected:
    QString out(const QString &name = {}) const { return QDir(outDir.path()).filePath(name); }
    QTemporaryDir outDir;
    QTemporaryDir scratch;
};

TEST_F(Convert, ExitStatusesAndMessages)
{
    const QString notMidi = midi(QStringLiteral("malformed/test-not-a-midi-file.mid"));
    const QString empty = midi(QStringLiteral("test-empty.mid"));
    QFile(midi(QStringLiteral("fanfare.midi"))).copy(QDir(scratch.path()).filePath(QStringLiteral("fanfare.midi")));
    QFile notASoundFont(QDir(scratch.path()).filePath(QStringLiteral("broken.sf2")));
    ASSERT_TRUE(notASoundFont.open(QIODevice::WriteOnly));
    notASoundFont.write("not a SoundFont");
    notASoundFont.close();

    const struct {
        const char *name;
        QStringList arguments;
        int exitCode;
        QStringList messages;
        QStringList results;
    } cases[] = {
        {"all good",
         {midi("fanfare.midi"), midi("nyquist_test.mid")},
         0,
         {midi("fanfare.midi") + " -> " + out("fanfare.wav") + " (2,6 s)", "2 fichier(s) converti(s) sur 2"},
         {"fanfare.wav", "nyquist_test.wav"}},
        {"refused files",
         {notMidi, midi("fanfare.midi"), empty, "/nonexistent/a.mid"},
         1,
         {notMidi + " : illisible", empty + " : vide (moins d'une seconde)", "/nonexistent/a.mid : fichier introuvable",
          "1 fichier(s) converti(s) sur 4"},
         {"Anom.log", "fanfare.wav"}},
        {"collision",
         {midi("fanfare.midi"), QDir(scratch.path()).filePath("fanfare.midi")},
         1,
         {QDir(scratch.path()).filePath("fanfare.midi") + " : même résultat qu'un fichier précédent"},
         {"fanfare.wav"}},
        {"unknown option",
         {"--bogus", midi("fanfare.midi")},
         2,
         {"option inconnue « --bogus »", "Essayez « midiwav --help »"},
         {}},
        {"unknown format", {"--format=q822", midi("fanfare.midi")}, 2, {"format inconnu « q822 »"}, {}},
        {"missing SoundFont",
         {"--soundfont=/nonexistent/none.sf2", midi("fanfare.midi")},
         1,
         {"aucune SoundFont trouvée (cherchée : /nonexistent/none.sf2)"},
         {}},
        {"unusable SoundFont",
         {"--soundfont", notASoundFont.fileName(), midi("fanfare.midi")},
         1,
         {"SoundFont inutilisable : " + notASoundFont.fileName()},
         {}},
        {"missing output folder",
         {"--output=/nonexistent/out", midi("fanfare.midi")},
         1,
         {"impossible d'écrire dans le dossier de sortie /nonexistent/out"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : contents(out()))
            QFile::remove(out(name));
        QStringList arguments = c.arguments;
        if (!arguments.join(' ').contains("--output"))
            arguments.prepend("--output=" + out());
        const Outcome r = convert(arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        for (const QString &message : c.messages)
            EXPECT_TRUE(r.err.contains(message))
                << "missing: " << message.toStdString() << "\nin: " << r.err.toStdString();
        EXPECT_EQ(contents(out()), c.results);
    }

    // The window's own log lines, in the order of the command line.
    EXPECT_EQ(bytes(out("Anom.log")), QByteArray()); // the last case logged nothing
    convert({"--output=" + out(), notMidi, empty});
    EXPECT_EQ(bytes(out("Anom.log")),
              QFile::encodeName(notMidi) + " illisible, vide ou trop long\r\n" + QFile::encodeName(empty)
                  + " illisible, vide ou trop long\r\n");
}

TEST_F(Convert, SoundCardModeRefusesTheCommandLineAndFast)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("MIDIWAV_INPUT"), QStringLiteral("card"));
    for (const QStringList &arguments :
         {QStringList{"--convert", "--output=" + out(), midi("fanfare.midi")}, QStringList{"--fast"}}) {
        const Outcome r = run(program, arguments, env);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("le mode carte son (MIDIWAV_INPUT=card) enregistre en temps réel"))
            << r.err.toStdString();
    }
    EXPECT_TRUE(contents(out()).isEmpty());
}

// As root too: a read-only file system, mounted in a private mount namespace.
TEST_F(Convert, ReadOnlyOutputFolderIsRefusedBeforeAnything)
{
    const Outcome r = run(QStringLiteral("unshare"),
                          {"-m", "sh", "-c", "d=$1; shift; mount -t tmpfs -o ro,size=64k tmpfs \"$d\" && exec \"$@\"",
                           "sh", out(), program, "--convert", "--output=" + out(), midi("fanfare.midi")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("impossible d'écrire dans le dossier de sortie " + QDir(out()).absolutePath()))
        << r.err.toStdString();
}

TEST_F(Convert, HelpAndVersionNeedNoDisplay)
{
    const Outcome help = run(program, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    const Outcome version = run(program, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, {"--help"});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.startsWith("Usage : midiwav [--fast] [FICHIER...]")) << text.toStdString();
    EXPECT_TRUE(text.contains("--convert")) << text.toStdString();
}

// The window's recording of a file, on the hand-driven clock: to the byte its
// real-time recording. Made by a helper process, as this one starts children.
QByteArray convertedByTheWindow(const QString &source, const QString &format, const QString &result)
{
    const Outcome r = run(windowRecording, {source, QDir(templateDir).filePath(format + ".wav"), result});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return bytes(result);
}

TEST_F(Convert, SameBytesWhateverTheJobsAndAsTheWindowsRecording)
{
    // Formats 0, 1 and 2, SMPTE time, RIFF RMID, tempo changes, and a name with
    // accents and symbols.
    const QString accented = QDir(scratch.path()).filePath(QStringLiteral("Été à l'opéra #1 (œuvre) & ⓉⒺⓈⓉ.mid"));
    ASSERT_TRUE(QFile::copy(midi(QStringLiteral("ⓉⒺⓈⓉ.mid")), accented));
    const QStringList sources = {midi("ardour_click.mid"),
                                 midi("fanfare.midi"),
                                 midi("test-2-tracks-type-2.mid"),
                                 midi("openjdk_MidiSMPTE_30fps.mid"),
                                 midi("Unreeeal_superhero_3.rmi"),
                                 midi("mma_tempo.mid"),
                                 accented};
    const QStringList results = {"ardour_click.wav",
                                 "fanfare.wav",
                                 "test-2-tracks-type-2.wav",
                                 "openjdk_MidiSMPTE_30fps.wav",
                                 "Unreeeal_superhero_3.wav",
                                 "mma_tempo.wav",
                                 "Été à l'opéra #1 (œuvre) & ⓉⒺⓈⓉ.wav"};

    for (const QString format : {"s1644", "m811"}) {
        SCOPED_TRACE(format.toStdString());
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        for (const char *jobs : {"1", "2", "2"}) {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            const Outcome r = convert(QStringList{"--format=" + format, "--jobs=" + QString::fromLatin1(jobs),
                                                  "--output=" + dirs.back()->path()}
                                      + sources);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        for (const QString &result : results) {
            SCOPED_TRACE(result.toStdString());
            const QByteArray first = bytes(QDir(dirs[0]->path()).filePath(result));
            ASSERT_GT(first.size(), 44);
            EXPECT_TRUE(first == bytes(QDir(dirs[1]->path()).filePath(result))) << "1 job and 2 jobs differ";
            EXPECT_TRUE(first == bytes(QDir(dirs[2]->path()).filePath(result))) << "two runs differ";
        }
        if (format == QStringLiteral("m811"))
            continue;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            SCOPED_TRACE(results[i].toStdString());
            const QByteArray window =
                convertedByTheWindow(sources[i], format, QDir(scratch.path()).filePath("hand.wav"));
            EXPECT_TRUE(window == bytes(QDir(dirs[0]->path()).filePath(results[i])))
                << "the command line differs from the window's recording";
        }
    }
}

// Stopped in the middle of a file: the results already complete stay, nothing
// partial or temporary is left, in the output folder or in TMPDIR.
TEST_F(Convert, InterruptedInTheMiddleOfAFile)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        for (const QString &name : contents(out()))
            QFile::remove(out(name));
        QTemporaryDir tmp;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setReadChannel(QProcess::StandardError);
        process.start(
            program,
            {"--convert", "--jobs=1", "--output=" + out(), midi("fanfare.midi"), midi("concerto_for_orchestra_1.mid")});
        QString err;
        // The first result is told once it is saved; the nine minutes of the
        // second take seconds to render.
        while (!err.contains("fanfare.wav") && process.waitForReadyRead(30000))
            err += QString::fromUtf8(process.readAllStandardError());
        ASSERT_TRUE(err.contains("fanfare.wav")) << err.toStdString();
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(5000)) << "still running after the signal";
        err += QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 130) << err.toStdString();
        EXPECT_TRUE(err.contains("interrompu ; 1 fichier(s) converti(s) gardé(s)")) << err.toStdString();
        EXPECT_EQ(contents(out()), QStringList{"fanfare.wav"});
        EXPECT_TRUE(readWav(out("fanfare.wav")).ok);
        EXPECT_EQ(contents(tmp.path()), QStringList{});
    }
}

} // namespace
