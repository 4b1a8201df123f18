// midiwav --convert run as a process, as a user runs it: no window, no display.
#include "commandlinekit.h"
#include "media/files/filename.h"
#include "tests/midi/hostilelengths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace commandlinetest;
using mediatest::readWav;

namespace {

const QString windowRecording = QStringLiteral(MIDIWAV_WINDOW_RECORDING);
const QString templateDir = QStringLiteral(MIDIWAV_TEMPLATE_DIR);

class Convert : public Folders {};

// libsoxr takes its code path and block sizes from the CPU and the environment,
// and each rounds differently; a result has the same bytes whatever it is told,
// so that a batch spread over machines gives what one machine gives.
TEST_F(Convert, SameBytesWhateverTheResamplerIsTold)
{
    const struct {
        const char *name;
        const char *variable;
        const char *value;
    } settings[] = {
        {"SIMD off", "SOXR_USE_SIMD", "0"},
        {"SIMD on", "SOXR_USE_SIMD", "1"},
        {"small blocks", "SOXR_MIN_DFT_SIZE", "12"},
        {"other coefficients", "SOXR_COEF_INTERP", "3"},
    };
    for (const char *format : {"s822", "m1632"}) {
        const QStringList arguments = {QStringLiteral("--format=%1").arg(format), QStringLiteral("--jobs=1"),
                                       QStringLiteral("--output=%1").arg(outDir.path()), midi("fanfare.midi")};
        ASSERT_EQ(convert(arguments).status, 0) << format;
        const QByteArray reference = bytesOf(out("fanfare.wav"));
        ASSERT_GT(reference.size(), 44) << format;
        for (const auto &setting : settings) {
            Launch launch = conversion(arguments);
            launch.environment.insert(QString::fromLatin1(setting.variable), QString::fromLatin1(setting.value));
            EXPECT_EQ(run(launch).status, 0) << format << ", " << setting.name;
            EXPECT_TRUE(bytesOf(out("fanfare.wav")) == reference) << format << ", " << setting.name;
        }
    }
}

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
        QString out = {}; // the paths of the results written
    } cases[] = {
        {"all good",
         {"-j1", midi("fanfare.midi"), midi("nyquist_test.mid")},
         0,
         {midi("fanfare.midi") + " -> " + out("fanfare.wav") + " (2,6 s)",
          "2 fichier(s) converti(s) sur 2, 0 refusé(s), 0 en échec, en "},
         {"fanfare.wav", "nyquist_test.wav"},
         out("fanfare.wav") + "\n" + out("nyquist_test.wav") + "\n"},
        {"refused files",
         {notMidi, midi("fanfare.midi"), empty, "/nonexistent/a.mid", scratch.path()},
         1,
         {notMidi + " : illisible", empty + " : vide (moins d'une seconde)",
          "/nonexistent/a.mid : Aucun fichier ou dossier de ce type", scratch.path() + " : est un dossier",
          "1 fichier(s) converti(s) sur 5, 4 refusé(s), 0 en échec, en ", "s ; refus notés dans " + out("Anom.log")},
         {"Anom.log", "fanfare.wav"},
         out("fanfare.wav") + "\n"},
        {"collision",
         {midi("fanfare.midi"), QDir(scratch.path()).filePath("fanfare.midi")},
         1,
         {QDir(scratch.path()).filePath("fanfare.midi") + " : même résultat qu'un fichier précédent",
          "1 fichier(s) converti(s) sur 2, 1 refusé(s), 0 en échec, en "},
         {"fanfare.wav"},
         out("fanfare.wav") + "\n"},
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
        {"output folder made with its parents",
         {"-o", out("new/deeper"), midi("fanfare.midi")},
         0,
         {"1 fichier(s) converti(s) sur 1"},
         {"new"},
         out("new/deeper/fanfare.wav") + "\n"},
        {"output folder under a file",
         {"-o", QDir(scratch.path()).filePath("fanfare.midi/out"), midi("fanfare.midi")},
         1,
         {"impossible d'écrire dans le dossier de sortie " + QDir(scratch.path()).filePath("fanfare.midi/out")
          + " : N'est pas un dossier"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        QStringList arguments = c.arguments;
        if (!arguments.contains("-o"))
            arguments.prepend("--output=" + out());
        expectOutcome(convert(arguments), c.exitCode, c.out, c.messages);
        EXPECT_EQ(contents(out()), c.results);
    }

    // The window's own log lines, in the order of the command line with one
    // job.
    EXPECT_EQ(bytesOf(out("Anom.log")), QByteArray()); // the last case logged nothing
    convert({"--jobs=1", "--output=" + out(), notMidi, empty});
    EXPECT_EQ(bytesOf(out("Anom.log")),
              QFile::encodeName(notMidi) + " illisible, vide ou trop long\r\n" + QFile::encodeName(empty)
                  + " illisible, vide ou trop long\r\n");
}

// Lengths no program could play are refused as each file is read, told and
// logged as the window logs them, and nothing is rendered. The temporary
// folder is a small file system of its own, so that a renderer started by
// mistake could not fill the disk.
TEST_F(Convert, HostileLengthsAreRefusedBeforeAnyRendering)
{
    QStringList files;
    QStringList messages;
    QByteArray log;
    for (const miditest::HostileLength &c : miditest::hostileLengths()) {
        const QString path = QDir(scratch.path()).filePath(QString::fromLatin1(c.name) + ".mid");
        ASSERT_TRUE(writeFile(path, c.bytes));
        files << path;
        messages << path + (c.readable ? " : trop long (plus de 60 minutes)" : " : illisible");
        log += QFile::encodeName(path) + " illisible, vide ou trop long\r\n";
    }
    const QString spool = QDir(scratch.path()).filePath("spool");
    ASSERT_TRUE(QDir().mkpath(spool));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("TMPDIR"), spool);
    const Outcome r = run(
        {.command = QStringLiteral("unshare"),
         .arguments = QStringList{"-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$1\" && shift && exec \"$@\"",
                                  "sh", spool, program(), "--convert", "--output=" + out()}
             + files,
         .environment = env});
    expectOutcome(r, 1, QString(),
                  messages + QStringList{QStringLiteral("0 fichier(s) converti(s) sur %1").arg(files.size())});
    EXPECT_EQ(contents(out()), QStringList{"Anom.log"});
    // In the order the files ended, on several workers.
    const auto sortedLines = [](const QByteArray &text) {
        QList<QByteArray> lines = text.split('\n');
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sortedLines(bytesOf(out("Anom.log"))), sortedLines(log));
}

TEST_F(Convert, SoundCardModeRefusesTheCommandLineAndFast)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("MIDIWAV_INPUT"), QStringLiteral("card"));
    for (const QStringList &arguments :
         {QStringList{"--convert", "--output=" + out(), midi("fanfare.midi")}, QStringList{"--fast"}}) {
        const Outcome r = run({.arguments = arguments, .environment = env});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.errText().contains("le mode carte son (MIDIWAV_INPUT=card) enregistre en temps réel"))
            << r.err.toStdString();
    }
    EXPECT_TRUE(contents(out()).isEmpty());
}

// As root too: a read-only file system and a full one, mounted in a private
// mount namespace, each told by the system's reason.
TEST_F(Convert, ReadOnlyOutputFolderIsRefusedBeforeAnything)
{
    const struct {
        const char *options;
        bool fill;
        const char *reason;
    } cases[] = {
        {"ro,size=64k", false, "Système de fichiers accessible en lecture seulement"},
        {"size=64k", true, "Aucun espace disponible sur le périphérique"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        const Outcome r =
            run({.command = QStringLiteral("unshare"),
                 .arguments = {"-m", "sh", "-c",
                               "o=$1; f=$2; d=$3; shift 3; mount -t tmpfs -o \"$o\" tmpfs \"$d\" || exit 99; "
                               "[ -z \"$f\" ] || ! cat /dev/zero 2>/dev/null >\"$d/filler\" || exit 98; exec \"$@\"",
                               "sh", c.options, c.fill ? "fill" : "", out(), program(), "--convert",
                               "--output=" + out(), midi("fanfare.midi")}});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.errText().contains("impossible d'écrire dans le dossier de sortie " + QDir(out()).absolutePath()
                                         + " : " + c.reason))
            << r.err.toStdString();
        EXPECT_EQ(r.outText(), QString());
    }
}

// Standard output carries --help, --version and the results' paths; when it
// cannot be written, standard error says so and the status is 1.
TEST_F(Convert, StandardOutputThatCannotBeWritten)
{
    const struct {
        QStringList arguments;
        const char *startOfOutput;
    } cases[] = {
        {{"--help"}, "Usage : midiwav [--fast] [FICHIER...]\n"},
        {{"-h"}, "Usage : midiwav [--fast] [FICHIER...]\n"},
        {{"--version"}, "midiwav "},
        {{"-V"}, "midiwav "},
        {{"--convert", "-o", out(), midi("fanfare.midi")}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome toPipe = run({.arguments = c.arguments});
        EXPECT_EQ(toPipe.status, 0) << toPipe.err.toStdString();
        EXPECT_TRUE(toPipe.out.startsWith(c.startOfOutput)) << toPipe.out.toStdString();
        EXPECT_FALSE(toPipe.out.isEmpty());

        const Outcome toFull = run({.arguments = c.arguments, .outputFile = QStringLiteral("/dev/full")});
        EXPECT_EQ(toFull.status, 1);
        EXPECT_TRUE(toFull.errText().contains(
            "midiwav : impossible d'écrire sur la sortie standard : Aucun espace disponible sur le périphérique\n"))
            << toFull.err.toStdString();
    }
    // The result itself was written.
    EXPECT_TRUE(readWav(out("fanfare.wav")).ok);
}

TEST_F(Convert, HelpAndVersionNeedNoDisplay)
{
    const Outcome help = run({.arguments = {"--help"}});
    EXPECT_EQ(help.status, 0);
    const Outcome version = run({.arguments = {"--version"}});
    EXPECT_EQ(version.status, 0);
    const QString text = help.outText();
    EXPECT_TRUE(text.startsWith("Usage : midiwav [--fast] [FICHIER...]")) << text.toStdString();
    EXPECT_TRUE(text.contains("--convert")) << text.toStdString();
}

// Names as the file system takes them: each converts to a result with the same
// bytes, and is told and logged by those bytes.
TEST_F(Convert, AnyFileNameConvertsAndIsToldByItsBytes)
{
    const QByteArray folder = QFile::encodeName(scratch.path());
    const QByteArray output = QFile::encodeName(out());
    const struct {
        const char *what;
        QByteArray source;
        QByteArray result;
    } names[] = {
        {"Latin-1", "chanson_\xe9t\xe9.mid", "chanson_\xe9t\xe9.wav"},
        {"not UTF-8 at all", "\xff\xfe \xc3( \xed\xb2\x80.kar", "\xff\xfe \xc3( \xed\xb2\x80.wav"},
        {"a leading dash", "-tiret.mid", "-tiret.wav"},
        {"a newline", "deux\nlignes.mid", "deux\nlignes.wav"},
        {"255 bytes", QByteArray(251, '\xe9') + ".mid", QByteArray(251, '\xe9') + ".wav"},
    };
    const auto path = [](const QByteArray &bytes) { return media::pathFromBytes(bytes); };
    QStringList arguments = {"--convert", "--output=" + path(output), "--jobs=2", "--"};
    for (const auto &name : names) {
        ASSERT_TRUE(writeFile(path(folder + '/' + name.source), bytesOf(midi("fanfare.midi")))) << name.what;
        arguments.append(path(name.source)); // relative to the current folder, as typed
    }
    const QByteArray unreadable = folder + "/illisible_\xe9\n.mid";
    ASSERT_TRUE(writeFile(path(unreadable), bytesOf(midi("malformed/test-not-a-midi-file.mid"))));
    arguments.append(path(unreadable));
    const QByteArray missing = folder + "/absent_\xe9.mid";
    arguments.append(path(missing));

    const Outcome r = run({.arguments = arguments, .folder = scratch.path()});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    ASSERT_EQ(convert({"--output=" + out(), midi("fanfare.midi")}).status, 0);
    const QByteArray expected = bytesOf(out("fanfare.wav"));
    ASSERT_GT(expected.size(), 44);
    for (const auto &name : names) {
        SCOPED_TRACE(name.what);
        EXPECT_TRUE(bytesOf(path(output + '/' + name.result)) == expected) << "no result, or not the same";
        EXPECT_TRUE(r.err.contains("midiwav : " + folder + '/' + name.source + " -> " + output + '/' + name.result
                                   + " (2,6 s)\n"))
            << r.err.toStdString();
    }
    EXPECT_TRUE(r.err.contains("midiwav : " + unreadable + " : illisible\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("midiwav : " + missing + " : Aucun fichier ou dossier de ce type\n"))
        << r.err.toStdString();
    EXPECT_EQ(bytesOf(path(output + "/Anom.log")),
              unreadable + " illisible, vide ou trop long\r\n" + missing + " illisible, vide ou trop long\r\n");
    emptyByBytes(scratch.path());
    emptyByBytes(out());
}

// The window's recording of a file, on the hand-driven clock: to the byte its
// real-time recording. Made by a helper process, as this one starts children.
QByteArray convertedByTheWindow(const QString &source, const QString &format, const QString &result)
{
    const Outcome r =
        run({.command = windowRecording, .arguments = {source, QDir(templateDir).filePath(format + ".wav"), result}});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return bytesOf(result);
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
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
        }
        for (const QString &result : results) {
            SCOPED_TRACE(result.toStdString());
            const QByteArray first = bytesOf(QDir(dirs[0]->path()).filePath(result));
            ASSERT_GT(first.size(), 44);
            EXPECT_TRUE(first == bytesOf(QDir(dirs[1]->path()).filePath(result))) << "1 job and 2 jobs differ";
            EXPECT_TRUE(first == bytesOf(QDir(dirs[2]->path()).filePath(result))) << "two runs differ";
        }
        if (format == QStringLiteral("m811"))
            continue;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            SCOPED_TRACE(results[i].toStdString());
            const QByteArray window =
                convertedByTheWindow(sources[i], format, QDir(scratch.path()).filePath("hand.wav"));
            EXPECT_TRUE(window == bytesOf(QDir(dirs[0]->path()).filePath(results[i])))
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
        emptyOut();
        QTemporaryDir tmp;
        Launch launch =
            conversion({"--jobs=1", "--output=" + out(), midi("fanfare.midi"), midi("concerto_for_orchestra_1.mid")});
        launch.environment.insert(QStringLiteral("TMPDIR"), tmp.path());
        Running running(launch);
        // The first result is told once it is saved; the nine minutes of the
        // second take seconds to render.
        ASSERT_TRUE(running.waitUntil([&] { return running.err().contains("fanfare.wav"); }))
            << running.err().toStdString();
        ::kill(running.pid(), signal);
        // Dead of the signal (which one, the shell tests below tell), within
        // five seconds.
        EXPECT_EQ(running.wait(5000), -1) << running.err().toStdString();
        const QString err = QString::fromUtf8(running.err());
        EXPECT_TRUE(err.contains("interrompu ; 1 fichier(s) converti(s) gardé(s)")) << err.toStdString();
        EXPECT_EQ(contents(out()), QStringList{"fanfare.wav"});
        EXPECT_TRUE(readWav(out("fanfare.wav")).ok);
        EXPECT_EQ(contents(tmp.path()), QStringList{});
    }
}

// The progress line on a terminal 40 columns wide: never longer than 39
// characters, so that the terminal does not wrap it.
// The tests that run the program on a terminal or under a shell.
class ConvertAsAUser : public Convert {};

// A terminal of its own for the program's standard error, `columns` wide,
// raw: the bytes as the program writes them, no "\n" turned into "\r\n".
class Terminal {
public:
    explicit Terminal(int columns)
    {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = std::uint16_t(columns);
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, &size) != 0)
            return;
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        termios raw{};
        m_ok = ::tcgetattr(m_slave, &raw) == 0;
        ::cfmakeraw(&raw);
        m_ok = m_ok && ::tcsetattr(m_slave, TCSANOW, &raw) == 0;
    }
    ~Terminal()
    {
        for (const int fd : {m_master, m_slave})
            if (fd >= 0)
                ::close(fd);
    }

    bool ok() const { return m_ok; }

    // The program with the terminal as its standard error.
    Launch launch(const QStringList &arguments) const { return Launch{.arguments = arguments, .errorTo = m_slave}; }

    // What the program started writes, read as it comes until it has closed
    // the terminal; `seen` is shown all of it after each read.
    QByteArray screen(const std::function<void(const QByteArray &)> &seen = {})
    {
        ::close(m_slave); // the program's alone from now on
        m_slave = -1;
        QByteArray screen;
        for (int idle = 0; idle < 600;) {
            pollfd ready{m_master, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                ++idle;
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            screen.append(buffer, got);
            if (seen)
                seen(screen);
        }
        return screen;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    bool m_ok = false;
};

TEST_F(ConvertAsAUser, ProgressLineFitsANarrowTerminal)
{
    Terminal terminal(40);
    ASSERT_TRUE(terminal.ok());
    Running running(terminal.launch({"--convert", "--output", out(), midi("fanfare.midi")}));
    ASSERT_TRUE(running.started());
    const QByteArray screen = terminal.screen();
    EXPECT_EQ(running.wait(10000), 0) << screen.toStdString();

    // A progress line is drawn after "\r\033[K" and left without a newline.
    int drawn = 0;
    for (const QByteArray &segment : screen.split('\r')) {
        if (!segment.startsWith("\033[K") || segment.contains('\n'))
            continue;
        const QString line = QString::fromUtf8(segment.mid(3));
        if (line.isEmpty())
            continue;
        ++drawn;
        EXPECT_LE(line.size(), 39) << line.toStdString();
        EXPECT_TRUE(line.startsWith("midiwav : 0/1 fichiers") || line.startsWith("midiwav : 1/1 fichiers"))
            << line.toStdString();
    }
    EXPECT_GT(drawn, 0) << screen.toStdString();
}

// Ctrl-C in a batch on a terminal: the inputs never started are not
// failures, so no progress line counts them so before the line that says the
// batch was interrupted.
TEST_F(ConvertAsAUser, AnInterruptionIsNoFailure)
{
    QStringList arguments = {"--convert", "--jobs=1", "--output", out(), midi("concerto_for_orchestra_1.mid")};
    for (int i = 0; i < 20; ++i)
        arguments << copyMidi("nyquist_test.mid", QStringLiteral("n%1.mid").arg(i));
    Terminal terminal(200);
    ASSERT_TRUE(terminal.ok());
    Running running(terminal.launch(arguments));
    ASSERT_TRUE(running.started());
    // Interrupted once a progress line shows the first file rendering.
    bool signalled = false;
    const QByteArray screen = terminal.screen([&](const QByteArray &shown) {
        if (!signalled && shown.contains("0/21 fichiers"))
            signalled = ::kill(running.pid(), SIGINT) == 0;
    });
    running.wait(10000);
    ASSERT_TRUE(signalled) << screen.toStdString();
    EXPECT_TRUE(screen.contains("interrompu ; 0 fichier(s) converti(s)")) << screen.toStdString();
    for (const QByteArray &segment : screen.split('\r')) {
        if (segment.startsWith("\033[K") && segment.contains("fichiers"))
            EXPECT_TRUE(segment.contains(", 0 en échec")) << segment.toStdString();
    }
}

// From a real shell, as a user runs the program: a bash script in a process
// group of its own, as a terminal's foreground job, its standard output and
// error read together as they come.
Launch inShell(const QString &script, const QStringList &arguments)
{
    return Launch{.command = QStringLiteral("bash"),
                  .arguments = QStringList{"-c", script, "bash"} + arguments,
                  .errorWithOutput = true,
                  .ownGroup = true};
}

// The pid the script announced first, in a "pid N" line.
pid_t announcedPid(const Running &shell)
{
    for (const QByteArray &line : shell.out().split('\n'))
        if (line.startsWith("pid "))
            return pid_t(line.mid(4).toInt());
    return 0;
}

// Ctrl-C reaches the whole foreground group, the shell with the program: the
// program stops in order and dies of SIGINT, and the shell, seeing it, stops
// its loop and dies of SIGINT too. A SIGTERM to the program alone is a death
// the shell tells as 143, and the loop goes on.
TEST_F(ConvertAsAUser, SignalsAsAShellSeesThem)
{
    const QString script = QStringLiteral(
        "program=$1 out=$2 first=$3; shift 3\n"
        "for second in \"$@\"; do\n"
        "  (echo \"pid $BASHPID\"; exec \"$program\" --convert --jobs=1 --output=\"$out\" \"$first\" \"$second\")\n"
        "  echo \"status $?\"\n"
        "done\n"
        "echo end\n");
    const struct {
        const char *name;
        int signal;
        bool toTheGroup;
        int shellSignal; // the shell's death, or 0 when it goes on
    } cases[] = {
        {"Ctrl-C", SIGINT, true, SIGINT},
        {"SIGTERM to the program", SIGTERM, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        Running shell(inShell(
            script,
            {program(), out(), midi("fanfare.midi"), midi("concerto_for_orchestra_1.mid"), "/nonexistent/a.mid"}));
        ASSERT_GT(shell.pid(), 0);
        ASSERT_TRUE(shell.waitForLine("/fanfare.wav")) << shell.out().toStdString();
        const pid_t child = announcedPid(shell);
        ASSERT_GT(child, 0) << shell.out().toStdString();
        ::kill(c.toTheGroup ? -shell.pid() : child, c.signal);
        const int status = shell.wait();
        const QString output = QString::fromUtf8(shell.out());
        if (c.shellSignal != 0) {
            ASSERT_EQ(status, -1) << "the shell went on:\n" << output.toStdString();
            EXPECT_EQ(shell.signal(), c.shellSignal);
            EXPECT_FALSE(output.contains("status")) << output.toStdString();
            EXPECT_FALSE(output.contains("end")) << output.toStdString();
        } else {
            ASSERT_NE(status, -1) << output.toStdString();
            EXPECT_EQ(status, 0);
            // The loop went on: the next program refused its missing file.
            EXPECT_TRUE(output.contains("status 143\npid ")) << output.toStdString();
            EXPECT_TRUE(output.endsWith("status 1\nend\n")) << output.toStdString();
        }
        EXPECT_TRUE(output.contains("interrompu ; 1 fichier(s) converti(s) gardé(s), aucun fichier partiel"))
            << output.toStdString();
        // The complete result kept, nothing partial.
        EXPECT_TRUE(readWav(out("fanfare.wav")).ok);
        EXPECT_FALSE(contents(out()).contains("concerto_for_orchestra_1.wav"));
    }
}

// A signal ignored when the program starts (trap '' in the script, env
// --ignore-signal, a job started with "&" in a script) stays ignored: the
// program goes on, and a SIGTERM that comes next is the one it dies of.
TEST_F(ConvertAsAUser, IgnoredSignalsStayIgnored)
{
    const struct {
        const char *name;
        const char *script;
        bool toTheGroup;
    } cases[] = {
        {"trap", "trap '' INT; (echo \"pid $BASHPID\"; exec \"$@\"); echo \"status $?\"", true},
        {"env", "(echo \"pid $BASHPID\"; exec env --ignore-signal=INT \"$@\"); echo \"status $?\"", false},
        {"background job", "\"$@\" & echo \"pid $!\"; wait $!; echo \"status $?\"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        Running shell(inShell(QString::fromUtf8(c.script),
                              {program(), "--convert", "--jobs=1", "--output=" + out(), midi("fanfare.midi"),
                               midi("concerto_for_orchestra_1.mid")}));
        ASSERT_GT(shell.pid(), 0);
        ASSERT_TRUE(shell.waitForLine("/fanfare.wav")) << shell.out().toStdString();
        const pid_t child = announcedPid(shell);
        ASSERT_GT(child, 0) << shell.out().toStdString();
        ::kill(c.toTheGroup ? -shell.pid() : child, SIGINT);
        ::kill(child, SIGTERM);
        ASSERT_NE(shell.wait(), -1) << shell.out().toStdString();
        EXPECT_TRUE(shell.out().endsWith("status 143\n")) << shell.out().toStdString();
        EXPECT_FALSE(contents(out()).contains("concerto_for_orchestra_1.wav"));
    }
}

} // namespace
