/*
 * Runs a program as a child process, collects what it writes, and gives the tests helpers to
 * prepare files and check results. The Running constructor turns a Launch into spawn actions,
 * attributes, argv and envp, and spawns the child. Afterwards readSome() alone reads the pipes:
 * waitForLine() and wait() loop on it, and wait() then reaps the child. run() joins these steps
 * into an Outcome, while the destructor kills and reaps a child nobody waited for. The file
 * helpers below pass their paths through media::pathBytes() or QDir, and several build on
 * bytesOf() and writeFile().
 */
#include "commandlinekit.h"

#include "media/files/filename.h"
#include "tests/midi/midifilebuilder.h"
#include "tests/midi/soundfontbuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace commandlinetest {

namespace {

// Longer than any file of the tests takes to render under the sanitizers.
constexpr int silenceMs = 120000;

// Bytes that outlive the argv or envp made of them.
struct CStrings {
    // The pointers() list points into these arrays, so they must stay unchanged while it is in
    // use.
    std::vector<QByteArray> bytes;

    std::vector<char *> pointers()
    {
        std::vector<char *> list;
        for (QByteArray &b : bytes)
            list.push_back(b.data());
        // The exec calls find the end of the list by this null: a command with two arguments gives
        // four entries.
        list.push_back(nullptr);
        return list;
    }
};

// The descriptors a child is started with. The child's ends of the pipes are
// closed here once it has them.
class ChildFiles {
public:
    ChildFiles() { posix_spawn_file_actions_init(&m_actions); }
    ~ChildFiles()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        for (const int fd : m_childEnds)
            ::close(fd);
    }
    ChildFiles(const ChildFiles &) = delete;
    ChildFiles &operator=(const ChildFiles &) = delete;

    // The file is opened in the child during the spawn, so a path that cannot be opened makes the
    // spawn fail, not this call. The mode matters only when `flags` create the file.
    void open(int fd, const QByteArray &path, int flags)
    {
        posix_spawn_file_actions_addopen(&m_actions, fd, path.constData(), flags, 0600);
    }

    // A pipe the child writes as `fds`: its reading end, or -1.
    int pipeFrom(std::initializer_list<int> fds)
    {
        int ends[2];
        // Close-on-exec keeps the original ends out of the child, which gets just the dup2 copies.
        // A writing end leaked into another process would hold back the end of file that wait()
        // reads up to.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            return -1;
        }
        for (const int fd : fds)
            posix_spawn_file_actions_adddup2(&m_actions, ends[1], fd);
        // Kept open until the spawn has copied it. The destructor must then close it, or this
        // process would itself hold the pipe open and never see its end.
        m_childEnds.push_back(ends[1]);
        return ends[0];
    }

    // `from` stays the caller's: it must be open until the spawn and is not closed here.
    void give(int from, int fd) { posix_spawn_file_actions_adddup2(&m_actions, from, fd); }
    void changeFolder(const QByteArray &path) { posix_spawn_file_actions_addchdir_np(&m_actions, path.constData()); }

    const posix_spawn_file_actions_t *actions() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    std::vector<int> m_childEnds;
};

// The signals a user sends reach the child as they would from a shell,
// whatever the test process does with them; a process group of its own when
// asked.
class ChildAttributes {
public:
    explicit ChildAttributes(bool ownGroup)
    {
        posix_spawnattr_init(&m_attributes);
        // The signal defaults and the mask set below are ignored unless these flags are present.
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            // Group 0 means a new group numbered like the child's pid, which is what lets
            // kill(-pid) reach the child and its descendants in that group.
            posix_spawnattr_setpgroup(&m_attributes, 0);
        }
        posix_spawnattr_setflags(&m_attributes, flags);
        sigset_t defaults;
        sigemptyset(&defaults);
        // A signal the test process ignores would stay ignored across the exec; setting it to
        // default undoes that.
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        // The blocked mask is inherited as well, so it is emptied: a blocked SIGTERM would
        // otherwise stay pending in the child.
        posix_spawnattr_setsigmask(&m_attributes, &none);
    }
    ~ChildAttributes() { posix_spawnattr_destroy(&m_attributes); }
    ChildAttributes(const ChildAttributes &) = delete;
    ChildAttributes &operator=(const ChildAttributes &) = delete;

    const posix_spawnattr_t *attributes() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

} // namespace

QString program()
{
    return QStringLiteral(MIDIWAV_PROGRAM);
}

QString midi(const QString &name)
{
    // An absolute path still holds when the child is started in another folder.
    return QDir(QStringLiteral(MIDIWAV_MIDI_DIR)).absoluteFilePath(name);
}

QString smallSoundFont()
{
    return QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these the child finds no display through its environment and no Qt platform is
    // forced on it, whatever the desktop running the tests.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("MIDIWAV_SOUNDFONT"), smallSoundFont());
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    return env;
}

Running::Running(const Launch &launch)
    : m_ownGroup(launch.ownGroup)
{
    // Destroyed when the constructor returns, after the spawn, which closes the child's pipe ends
    // at the right moment.
    ChildFiles files;
    files.open(STDIN_FILENO, standardInput(launch.input), O_RDONLY);
    if (!launch.outputFile.isEmpty())
        files.open(STDOUT_FILENO, media::pathBytes(launch.outputFile), O_WRONLY | O_CREAT | O_TRUNC);
    else if (launch.errorWithOutput)
        m_out = files.pipeFrom({STDOUT_FILENO, STDERR_FILENO});
    else
        m_out = files.pipeFrom({STDOUT_FILENO});
    // The actions run in the order they were added, so `errorTo` wins over a shared pipe set just
    // above.
    if (launch.errorTo >= 0)
        files.give(launch.errorTo, STDERR_FILENO);
    else if (!launch.errorWithOutput)
        m_err = files.pipeFrom({STDERR_FILENO});
    // Added last, so the files opened above resolve against the test's folder, while a relative
    // command path with a slash resolves against the new one.
    if (!launch.folder.isEmpty())
        files.changeFolder(media::pathBytes(launch.folder));
    const ChildAttributes attributes(launch.ownGroup);

    CStrings argv{{media::pathBytes(launch.command)}};
    for (const QString &argument : launch.arguments)
        argv.bytes.push_back(media::pathBytes(argument));
    CStrings envp;
    for (const QString &variable : launch.environment.toStringList())
        envp.bytes.push_back(media::pathBytes(variable));
    const std::vector<char *> arguments = argv.pointers();
    const std::vector<char *> variables = envp.pointers();
    // posix_spawnp returns an error number rather than setting errno. The pid of -1 makes wait()
    // return -1 at once and keeps the destructor from signalling anything.
    if (::posix_spawnp(&m_pid, arguments[0], files.actions(), attributes.attributes(), arguments.data(),
                       variables.data())
        != 0)
        m_pid = -1;
}

QByteArray Running::standardInput(const QByteArray &input)
{
    // Empty input becomes an immediate end of file. Other input goes through a file, not a pipe,
    // so a child that never reads it cannot block the test.
    if (input.isEmpty())
        return "/dev/null";
    const QString path = m_inputDir.filePath(QStringLiteral("input"));
    EXPECT_TRUE(writeFile(path, input)) << path.toStdString();
    return media::pathBytes(path);
}

Running::~Running()
{
    // Once waited for, the pid may belong to another process, so it must not be signalled again.
    // The wait() after the kill reaps the child, leaving no zombie.
    if (m_pid > 0 && !m_waited) {
        ::kill(m_ownGroup ? -m_pid : m_pid, SIGKILL);
        wait();
    }
    for (const int fd : {m_out, m_err})
        if (fd >= 0)
            ::close(fd);
}

// True when a pipe gave data or was closed; false when none is open, no time is left, nothing came
// in time or poll failed. Takes at most 4096 bytes from a pipe per call and leaves the rest for
// the next.
bool Running::readSome(int timeoutMs)
{
    pollfd ready[2];
    nfds_t count = 0;
    for (const int fd : {m_out, m_err})
        if (fd >= 0)
            ready[count++] = pollfd{fd, POLLIN, 0};
    if (count == 0 || timeoutMs <= 0 || ::poll(ready, count, timeoutMs) <= 0)
        return false;
    for (nfds_t i = 0; i < count; ++i) {
        // Tests for any event, not just POLLIN, since a closed pipe may report only POLLHUP.
        if (ready[i].revents == 0)
            continue;
        // A reference, so that the -1 set below lands in the member and takes the pipe out of
        // later polls.
        int &fd = ready[i].fd == m_out ? m_out : m_err;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            (&fd == &m_out ? m_output : m_error).append(buffer, got);
        } else {
            ::close(fd);
            fd = -1;
        }
    }
    return true;
}

bool Running::waitUntil(const std::function<bool()> &seen)
{
    // Tests before reading, so output already collected counts. The time limit starts afresh with
    // each read: a child that keeps talking is never cut off here.
    while (!seen())
        if (!readSome(silenceMs))
            return false;
    return true;
}

bool Running::waitForLine()
{
    return waitUntil([this] { return m_output.contains('\n'); });
}

bool Running::waitForLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return waitUntil([this, &bytes] {
        // The text alone is not enough, a newline must follow it: "done 3" waits on, "done 3\n"
        // ends the wait. Only m_output is searched.
        const qsizetype at = m_output.indexOf(bytes);
        return at >= 0 && m_output.indexOf('\n', at) >= 0;
    });
}

// Returns the exit status, or -1 when the child never started or a signal ended it. A negative
// `withinMs` limits just the silence between two reads; otherwise the limit covers the whole
// reading.
int Running::wait(int withinMs)
{
    if (m_pid <= 0)
        return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(withinMs);
    const auto timeout = [&] {
        if (withinMs < 0)
            return silenceMs;
        // With 500 ms allowed and 200 gone, 300 are left; past the deadline this is 0, which makes
        // readSome() return false.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return int(std::clamp<long long>(left, 0, silenceMs));
    };
    // The pipes are drained before waitpid: a child blocked on a full pipe would never exit.
    while (readSome(timeout()))
        ;
    // readSome() sets a pipe to -1 at its end, so one still open means that reading stopped early.
    if (m_out >= 0 || m_err >= 0) {
        ADD_FAILURE() << (withinMs < 0 ? "the program said nothing for two minutes"
                                       : "the program still ran after " + std::to_string(withinMs) + " ms")
                      << ": killed";
        ::kill(m_ownGroup ? -m_pid : m_pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_waited = true;
    m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Running::closeOutput()
{
    if (m_out >= 0)
        ::close(m_out);
    // Keeps readSome() and the destructor off the closed descriptor. The child's next write to the
    // pipe raises SIGPIPE, which ChildAttributes has set back to its default.
    m_out = -1;
}

Outcome run(const Launch &launch)
{
    Running running(launch);
    EXPECT_TRUE(running.started()) << launch.command.toStdString();
    Outcome outcome;
    outcome.status = running.wait();
    outcome.out = running.out();
    outcome.err = running.err();
    return outcome;
}

Launch conversion(const QStringList &arguments)
{
    return Launch{.arguments = QStringList{QStringLiteral("--convert")} + arguments};
}

Outcome convert(const QStringList &arguments)
{
    return run(conversion(arguments));
}

void expectOutcome(const Outcome &outcome, int status, const QString &out, const QStringList &messages)
{
    const QString err = outcome.errText();
    EXPECT_EQ(outcome.status, status) << err.toStdString();
    EXPECT_EQ(outcome.outText(), out);
    // Each non-empty error line must begin like the program's own, so a stray message from a
    // library fails the test. The expected messages may stand anywhere in the text.
    for (const QString &line : err.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("midiwav : ") || line.startsWith("Essayez « midiwav --help »"))
            << "not the program's: " << line.toStdString();
    for (const QString &message : messages)
        EXPECT_TRUE(err.contains(message)) << "missing: " << message.toStdString() << "\nin: " << err.toStdString();
}

// A file that cannot be opened gives the same empty result as an empty one; a read error ends the
// content where it struck.
QByteArray bytesOf(const QString &path)
{
    QByteArray content;
    const int fd = ::open(media::pathBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
        content.append(block, n);
    ::close(fd);
    return content;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    const int fd = ::open(media::pathBytes(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A single write: a short one counts as failure.
    const bool written = ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    // The close comes first in the condition so that the descriptor is released even when the
    // write failed.
    return ::close(fd) == 0 && written;
}

bool writeFile(const QString &path, const std::vector<std::uint8_t> &content)
{
    return writeFile(path, QByteArray(reinterpret_cast<const char *>(content.data()), qsizetype(content.size())));
}

bool exists(const QString &path)
{
    // Follows links, so a link to a missing file does not exist here.
    return ::access(media::pathBytes(path).constData(), F_OK) == 0;
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QStringList contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList tree(const QString &folder)
{
    QStringList files;
    const QDir base(folder);
    for (const QFileInfo &info : base.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A linked folder is listed by name and not entered, so a link cycle cannot trap the
        // recursion. A file b in folder a is listed as "a/b"; an empty folder adds nothing.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &inner : tree(info.filePath()))
                files.append(info.fileName() + u'/' + inner);
        } else {
            files.append(info.fileName());
        }
    }
    files.sort();
    return files;
}

QList<QByteArray> namesIn(const QString &folder)
{
    // The names stay the raw bytes of the directory entries, so names that do not decode to a
    // QString survive, unlike in contents().
    QList<QByteArray> names;
    DIR *dir = ::opendir(media::pathBytes(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void emptyByBytes(const QString &folder)
{
    const QByteArray bytes = media::pathBytes(folder);
    // unlink does not remove folders, so subfolders stay.
    for (const QByteArray &name : namesIn(folder))
        ::unlink((bytes + '/' + name).constData());
}

QJsonObject jsonFile(const QString &path)
{
    // A missing or malformed file gives an empty object.
    return QJsonDocument::fromJson(bytesOf(path)).object();
}

std::vector<QJsonObject> reportLines(const QString &path)
{
    std::vector<QJsonObject> lines;
    const QByteArray text = bytesOf(path);
    EXPECT_TRUE(text.isEmpty() || text.endsWith('\n')) << "a line left unfinished";
    // The final newline leaves an empty last piece, skipped below. A malformed line fails the test
    // but still adds an empty object, so later lines keep their positions.
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        lines.push_back(document.object());
    }
    return lines;
}

QMap<QString, QJsonObject> bySource(const std::vector<QJsonObject> &lines)
{
    QMap<QString, QJsonObject> map;
    for (const QJsonObject &line : lines)
        map.insert(line.value("source").toString(), line);
    return map;
}

mediatest::Wav wavAt(const QString &path)
{
    QTemporaryDir dir;
    // The reader is given a plain file name, whatever bytes `path` holds. The copy goes away with
    // `dir` on return.
    const QString copy = dir.filePath("copy.wav");
    if (!writeFile(copy, bytesOf(path)))
        return {};
    return mediatest::readWav(copy);
}

std::vector<std::uint8_t> duoFile(bool solo)
{
    using miditest::Track;
    const miditest::Bytes melody{'M', 'e', 'l', 'o', 'd', 'i', 'e'};
    const miditest::Bytes rhythm{'R', 'y', 't', 'h', 'm', 'e'};
    // Channel 0 plays note 67 for 480 ticks. The same track serves both variants; `solo` just
    // leaves out the rhythm, which plays on channel 9, the percussion channel of General MIDI.
    const Track melodyTrack =
        Track().meta(0, 0x03, melody).event(0, {0xC0, 40}).event(0, {0x90, 67, 100}).event(480, {0x80, 67, 0}).end(960);
    return solo
        ? miditest::smf(1, 480, {melodyTrack})
        : miditest::smf(1, 480,
                        {melodyTrack,
                         Track().meta(0, 0x03, rhythm).event(0, {0x99, 38, 110}).event(240, {0x99, 42, 90}).end(1440)});
}

bool writeThreeSoundFonts(const QString &folder)
{
    const QDir dir(folder);
    return writeFile(dir.filePath("low.sf2"), miditest::tinySoundFont(0, 0, 100))
        && writeFile(dir.filePath("high.sf2"), miditest::tinySoundFont(0, 0, 50))
        && writeFile(dir.filePath("fifth.sf2"), miditest::tinySoundFont(0, 5, 25, 6000));
}

QString Folders::out(const QString &name) const
{
    return QDir(outDir.path()).filePath(name);
}

QString Folders::in(const QString &name) const
{
    return QDir(scratch.path()).filePath(name);
}

QString Folders::copyMidi(const QString &source, const QString &name) const
{
    const QString path = in(name);
    // `name` may contain folders, which are made first.
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(writeFile(path, bytesOf(midi(source)))) << name.toStdString();
    return path;
}

void Folders::emptyOut() const
{
    // Removes the folder itself, hidden files and subfolders included, then makes it anew under
    // the same path.
    QDir(out()).removeRecursively();
    QDir().mkpath(out());
}

} // namespace commandlinetest
