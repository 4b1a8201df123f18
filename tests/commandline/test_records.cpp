// What midiwav --convert records of its results: the sidecar beside each,
// the report of each input, --resume after a run that was killed, and the
// silent result of a SoundFont that lacks the file's instruments.
#include "media/files/filename.h"
#include "tests/midi/midifilebuilder.h"
#include "tests/midi/soundfontbuilder.h"
#include "wavtestkit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fluidsynth.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString program = QStringLiteral(MIDIWAV_PROGRAM);
const QString midiDir = QStringLiteral(MIDIWAV_MIDI_DIR);
const QString soundFont = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");

QString midi(const QString &name)
{
    return QDir(midiDir).absoluteFilePath(name);
}

// Files are named by their bytes, as media/files/filename.h carries them.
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
    const bool written = fd >= 0 && ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

bool exists(const QString &path)
{
    return ::access(media::pathBytes(path).constData(), F_OK) == 0;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// midiwav run with arguments that are bytes, standard output read through a
// pipe as it comes, standard error kept in a file; without a display, and with
// the small SoundFont unless told otherwise.
class Conversion {
public:
    explicit Conversion(const QStringList &arguments)
        : m_errPath(media::pathBytes(m_errDir.filePath("stderr")))
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_out = fds[0];
        std::vector<QByteArray> bytes = {media::pathBytes(program), "--convert"};
        for (const QString &a : arguments)
            bytes.push_back(media::pathBytes(a));
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> variables;
        for (char **v = environ; *v; ++v) {
            const QByteArray variable(*v);
            if (!variable.startsWith("DISPLAY=") && !variable.startsWith("WAYLAND_DISPLAY=")
                && !variable.startsWith("QT_QPA_PLATFORM=") && !variable.startsWith("MIDIWAV_SOUNDFONT="))
                variables.push_back(variable);
        }
        variables.push_back("MIDIWAV_SOUNDFONT=" + media::pathBytes(soundFont));
        std::vector<char *> envp;
        for (QByteArray &v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, m_errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (::posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
        ::close(fds[1]);
    }

    ~Conversion()
    {
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Waits up to a minute for a whole line on standard output.
    bool waitForLine()
    {
        while (!m_output.contains('\n'))
            if (!readSome())
                return false;
        return true;
    }

    // Reads standard output to its end and waits for the program: its exit
    // status, or -1 when a signal ended it.
    int wait()
    {
        while (readSome())
            ;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Closes the reading end of standard output: the program's writes to it
    // fail from then on.
    void closeOutput()
    {
        ::close(m_out);
        m_out = -1;
    }

    QByteArray out() const { return m_output; }
    QByteArray err() const { return bytesOf(media::pathFromBytes(m_errPath)); }

private:
    bool readSome()
    {
        if (m_out < 0)
            return false;
        pollfd ready{m_out, POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_output.append(buffer, got);
        return true;
    }

    QTemporaryDir m_errDir;
    const QByteArray m_errPath;
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_waited = false;
    QByteArray m_output;
};

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Outcome convert(const QStringList &arguments)
{
    Conversion run(arguments);
    EXPECT_TRUE(run.started());
    Outcome outcome;
    outcome.status = run.wait();
    outcome.out = run.out();
    outcome.err = run.err();
    return outcome;
}

// The report's lines, each a whole JSON object; a line that is not makes the
// test fail.
std::vector<QJsonObject> reportLines(const QString &path)
{
    std::vector<QJsonObject> lines;
    const QByteArray text = bytesOf(path);
    EXPECT_TRUE(text.isEmpty() || text.endsWith('\n')) << "a line left unfinished";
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

// The report's lines by source.
QMap<QString, QJsonObject> bySource(const std::vector<QJsonObject> &lines)
{
    QMap<QString, QJsonObject> map;
    for (const QJsonObject &line : lines)
        map.insert(line.value("source").toString(), line);
    return map;
}

QJsonObject jsonFile(const QString &path)
{
    return QJsonDocument::fromJson(bytesOf(path)).object();
}

// The names in a folder as bytes, in byte order.
QList<QByteArray> namesIn(const QString &folder)
{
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

// What is in a folder, hidden files too.
QStringList contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A WAV file read whole, whatever its name: the test kit takes UTF-8 names only.
mediatest::Wav wavAt(const QString &path)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.wav");
    if (!writeFile(copy, bytesOf(path)))
        return {};
    return mediatest::readWav(copy);
}

// The peak of a WAV file's stored samples, in dB below full scale, to the
// hundredth; NaN when every sample is zero.
double storedPeakDbfs(const QString &path)
{
    const mediatest::Wav wav = wavAt(path);
    int peak = 0;
    for (const short s : wav.samples)
        peak = std::max(peak, std::abs(int(s)));
    if (peak == 0)
        return NAN;
    return std::round(2000 * std::log10(peak / 32768.0)) / 100; // 8 bits are widened to 16
}

QString programVersion()
{
    const Outcome version = convert({"--version"});
    return QString::fromUtf8(version.out).trimmed().section(u' ', 1);
}

class Records : public ::testing::Test {
protected:
    QString out(const QString &name = {}) const { return QDir(outDir.path()).filePath(name); }
    QString in(const QString &name) const { return QDir(scratch.path()).filePath(name); }
    QTemporaryDir outDir;
    QTemporaryDir scratch;
};

// Each input is reported once, as it ends; each result converted has a
// sidecar that tells how it was made and what it holds, measured again here
// on the result itself. The results keep the bytes of a run without records.
TEST_F(Records, SidecarsAndReportTellEachInput)
{
    const QString latin1 = media::pathFromBytes(media::pathBytes(scratch.path()) + "/chanson_\xe9t\xe9.mid");
    ASSERT_TRUE(writeFile(latin1, bytesOf(midi("fanfare.midi"))));
    ASSERT_TRUE(QDir(scratch.path()).mkdir("other"));
    const QString twin = in("other/nyquist_test.mid");
    ASSERT_TRUE(QFile::copy(midi("nyquist_test.mid"), twin));
    const QString report = in("report.jsonl");
    const QStringList sources = {midi("fanfare.midi"),   midi("nyquist_test.mid"), latin1,
                                 midi("test-empty.mid"), in("absent.mid"),         twin};
    const Outcome r = convert(
        QStringList{"--sidecar", "--report=" + report, "--format=s1644", "--jobs=2", "--output=" + out()} + sources);
    EXPECT_EQ(r.status, 1) << r.err.toStdString();

    const QString latin1Result = media::pathFromBytes(media::pathBytes(out()) + "/chanson_\xe9t\xe9.wav");
    const struct {
        QString source;
        const char *status;
        const char *reason;
        QString result; // empty: none, and no sidecar
        const char *text = "";
    } expected[] = {
        {sources[0], "converted", "converted", out("fanfare.wav")},
        {sources[1], "converted", "converted", out("nyquist_test.wav")},
        {sources[2], "converted", "converted", latin1Result},
        {sources[3], "refused", "empty", {}, "vide (moins d'une seconde)"},
        {sources[4], "refused", "ENOENT", {}, "Aucun fichier ou dossier de ce type"},
        {sources[5], "refused", "same_result", {}, "même résultat qu'un fichier précédent"},
    };
    const std::vector<QJsonObject> lines = reportLines(report);
    EXPECT_EQ(lines.size(), std::size(expected));
    const QMap<QString, QJsonObject> reported = bySource(lines);
    const QString version = programVersion();
    ASSERT_FALSE(version.isEmpty());
    for (const auto &e : expected) {
        SCOPED_TRACE(media::pathBytes(e.source).toStdString());
        ASSERT_TRUE(reported.contains(e.source));
        const QJsonObject line = reported.value(e.source);
        EXPECT_EQ(line.value("status").toString(), QString::fromLatin1(e.status));
        EXPECT_EQ(line.value("reason").toString(), QString::fromLatin1(e.reason));
        EXPECT_TRUE(line.value("reason_text").toString().startsWith(QString::fromUtf8(e.text)));
        EXPECT_GE(line.value("wall_seconds").toDouble(-1), 0);
        EXPECT_GE(line.value("cpu_seconds").toDouble(-1), 0);
        if (e.result.isEmpty()) {
            EXPECT_TRUE(line.value("frames").isNull());
            EXPECT_TRUE(line.value("silent").isNull());
            continue;
        }
        EXPECT_EQ(line.value("result").toString(), e.result);
        const mediatest::Wav wav = wavAt(e.result);
        ASSERT_TRUE(wav.ok);
        const QJsonObject sidecar = jsonFile(e.result + ".json");
        const QJsonObject told = {
            {"midiwav", version},
            {"fluidsynth", QString::fromLatin1(fluid_version_str())},
            {"soundfont", soundFont},
            {"soundfont_sha256", QString::fromLatin1(sha256(bytesOf(soundFont)))},
            {"source", e.source},
            {"source_sha256", QString::fromLatin1(sha256(bytesOf(e.source)))},
            {"result", media::fileNameOf(e.result)},
            {"format", "s1644"},
            {"mix", "render"},
            {"channels", 2},
            {"bits_per_sample", 16},
            {"sample_rate", 44100},
            {"frames", qint64(wav.frames)},
            {"seconds", std::round(double(wav.frames) / 44.1) / 1000},
            {"peak_dbfs", storedPeakDbfs(e.result)},
            {"silent", false},
            {"type", "wav"},
            {"tail", "0.5"},
            {"normalize", "none"},
            {"clipped_samples", 0},
        };
        EXPECT_EQ(QJsonDocument(sidecar).toJson().toStdString(), QJsonDocument(told).toJson().toStdString());
        for (const char *key : {"frames", "seconds", "peak_dbfs", "silent", "clipped_samples"})
            EXPECT_EQ(line.value(key), told.value(key)) << key;
    }
    // A name that is not UTF-8 is written with the escapes of its odd bytes.
    EXPECT_TRUE(bytesOf(latin1Result + ".json").contains("chanson_\\udce9t\\udce9.wav"));
    EXPECT_EQ(namesIn(out()),
              QList<QByteArray>({"Anom.log", "chanson_\xe9t\xe9.wav", "chanson_\xe9t\xe9.wav.json", "fanfare.wav",
                                 "fanfare.wav.json", "nyquist_test.wav", "nyquist_test.wav.json"}));

    QTemporaryDir plain;
    ASSERT_EQ(convert({"--format=s1644", "--output=" + plain.path(), sources[0], sources[1]}).status, 0);
    for (const char *name : {"fanfare.wav", "nyquist_test.wav"})
        EXPECT_TRUE(bytesOf(QDir(plain.path()).filePath(name)) == bytesOf(out(name))) << name;
    // QTemporaryDir cannot remove names that are not UTF-8.
    for (const QString &path : {latin1, latin1Result, latin1Result + ".json"})
        ::unlink(media::pathBytes(path).constData());
}

// A result whose name leaves no room for ".json" is written, but cannot be
// recorded: it is told as failed, and not named on standard output, so that
// --resume does not take it for done. Without --sidecar it converts.
TEST_F(Records, AResultWithoutRoomForItsSidecarIsToldFailed)
{
    const QString source = in(QString(251, u'x') + ".mid");
    ASSERT_TRUE(QFile::copy(midi("fanfare.midi"), source));
    const QString result = out(QString(251, u'x') + ".wav");
    const QString report = in("report.jsonl");
    const Outcome r = convert({"--sidecar", "--report=" + report, "--output=" + out(), source});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(media::pathBytes(source) + " : résultat écrit, mais pas " + media::pathBytes(result)
                               + ".json : Nom de fichier trop long\n"))
        << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray());
    const std::vector<QJsonObject> lines = reportLines(report);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].value("status").toString(), "failed");
    EXPECT_EQ(lines[0].value("reason").toString(), "ENAMETOOLONG");
    EXPECT_TRUE(mediatest::readWavHeader(result).ok);

    EXPECT_EQ(convert({"--output=" + out(), source}).status, 0);
}

// The same SoundFont with its samples silenced: it loads, and sounds otherwise.
QByteArray silencedSoundFont()
{
    QByteArray font = bytesOf(soundFont);
    const qsizetype chunk = font.indexOf("smpl");
    if (chunk < 0)
        return {};
    const auto *size = reinterpret_cast<const unsigned char *>(font.constData() + chunk + 4);
    const qsizetype bytes = size[0] | size[1] << 8 | size[2] << 16 | qsizetype(size[3]) << 24;
    std::fill(font.begin() + chunk + 8, font.begin() + chunk + 8 + bytes, '\0');
    return font;
}

// A file of two tracks: a guitar on channel 1 and, unless `solo`, drums on
// channel 10; 1.5 s at 120 bpm.
QByteArray duoFile(bool solo = false)
{
    using miditest::Track;
    const miditest::Bytes melody{'M', 'e', 'l', 'o', 'd', 'i', 'e'};
    const miditest::Bytes rhythm{'R', 'y', 't', 'h', 'm', 'e'};
    const Track melodyTrack =
        Track().meta(0, 0x03, melody).event(0, {0xC0, 40}).event(0, {0x90, 67, 100}).event(480, {0x80, 67, 0}).end(960);
    const miditest::Bytes file = solo
        ? miditest::smf(1, 480, {melodyTrack})
        : miditest::smf(1, 480,
                        {melodyTrack,
                         Track().meta(0, 0x03, rhythm).event(0, {0x99, 38, 110}).event(240, {0x99, 42, 90}).end(1440)});
    return QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
}

// The files beside `result` that take its name and type: "a.wav" has
// "a.wav.json", "a.ch01.wav"...
QStringList companionsOf(const QString &result)
{
    const QString name = media::fileNameOf(result);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = name.left(dot + 1);
    const QString extension = name.mid(dot);
    QStringList found;
    for (const QString &file : contents(media::folderOf(result)))
        if (file.startsWith(stem) && file != name && (file.endsWith(extension) || file == name + ".json"))
            found << file;
    return found;
}

class Resume;

struct ResumeCase;
void PrintTo(const ResumeCase &c, std::ostream *os);

// A row of the resume table: a first run with sidecars, something that
// changes, then a run with --resume. An argument "@NAME" is the file NAME of
// the scratch folder.
struct ResumeCase {
    const char *name;
    QStringList first; // the settings of the first run, with --sidecar
    std::function<void(Resume &)> change; // after it
    QStringList settings; // of the run with --resume
    bool othersSkipped; // b and c as well as a
    bool aSkipped;
    bool inCopy = false; // the run with --resume writes into a copy of the first run's folder
    const char *key = nullptr; // a key of a's sidecar after the run, and its value
    QJsonValue value = {};
};

void PrintTo(const ResumeCase &c, std::ostream *os)
{
    *os << c.name;
}

// The table's fixture: three sources, a.mid of two channels and two tracks,
// b.mid and c.mid; a SoundFont that sounds nothing, and three small ones that
// sound apart (two define program 0, the third program 5 alone), with a copy
// of the first elsewhere.
class Resume : public Records, public ::testing::WithParamInterface<ResumeCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeFile(in("silenced.sf2"), silencedSoundFont()));
        ASSERT_TRUE(writeFile(in("low.sf2"), soundFontBytes(miditest::tinySoundFont(0, 0, 100))));
        ASSERT_TRUE(writeFile(in("high.sf2"), soundFontBytes(miditest::tinySoundFont(0, 0, 50))));
        ASSERT_TRUE(writeFile(in("fifth.sf2"), soundFontBytes(miditest::tinySoundFont(0, 5, 25, 6000))));
        ASSERT_TRUE(QDir().mkpath(in("elsewhere")));
        ASSERT_TRUE(writeFile(in("elsewhere/low.sf2"), bytesOf(in("low.sf2"))));
        const QList<QByteArray> originals = {duoFile(), bytesOf(midi("nyquist_test.mid")),
                                             bytesOf(midi("ardour_click.mid"))};
        for (qsizetype i = 0; i < names.size(); ++i) {
            sources << in(names[i]);
            ASSERT_TRUE(writeFile(sources[i], originals[i]));
        }
    }

    QStringList resolved(const QStringList &arguments) const
    {
        QStringList paths;
        for (const QString &argument : arguments)
            paths << (argument.startsWith(u'@') ? in(argument.mid(1)) : argument);
        return paths;
    }

public:
    static QByteArray soundFontBytes(const miditest::Bytes &font)
    {
        return QByteArray(reinterpret_cast<const char *>(font.data()), qsizetype(font.size()));
    }

    using Records::in;
    using Records::out;

    void rewriteSidecar(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject sidecar = jsonFile(out("a.wav.json"));
        edit(sidecar);
        writeFile(out("a.wav.json"), QJsonDocument(sidecar).toJson());
    }

    void copyOutput()
    {
        ASSERT_TRUE(QDir().mkpath(copy));
        for (const QString &name : contents(out()))
            ASSERT_TRUE(QFile::copy(out(name), QDir(copy).filePath(name)));
    }

    const QStringList names = {"a.mid", "b.mid", "c.mid"};
    QStringList sources;
    const QString copy = in("copy");
};

// As this program's earlier version named the result and stems: by absolute
// paths, here those of another folder.
void absoluteNames(QJsonObject &sidecar)
{
    sidecar.insert("result", "/elsewhere/a.wav");
    QJsonArray stems;
    for (const QJsonValue &stem : sidecar.value("stem_files").toArray()) {
        QJsonObject entry = stem.toObject();
        entry.insert("result", "/elsewhere/" + entry.value("result").toString());
        stems.append(entry);
    }
    sidecar.insert("stem_files", stems);
}

QStringList with(QStringList settings, const QStringList &more)
{
    return settings + more;
}

const QStringList usual = {"--format=s822"};
const QStringList byChannel = with(usual, {"--stems=channel"});
const QStringList byTrack = with(usual, {"--stems=track"});
const auto nothing = [](Resume &) {};

// What can change after a run with sidecars, and what a run with --resume then
// does.
const ResumeCase resumeCases[] = {
    {"nothing changed", usual, nothing, usual, true, true},
    // What a change of the file while the batch reads it does is the
    // renderer's to tell: here, the source changed between two runs.
    {"source bytes changed", usual, [](Resume &t) { writeFile(t.sources[0], bytesOf(midi("ⓉⒺⓈⓉ.mid"))); }, usual, true,
     false},
    {"sidecar removed", usual, [](Resume &t) { QFile::remove(t.out("a.wav.json")); }, usual, true, false},
    {"sidecar not JSON", usual, [](Resume &t) { writeFile(t.out("a.wav.json"), "{\"midiwav\":"); }, usual, true, false},
    {"sidecar of another version", usual,
     [](Resume &t) {
         writeFile(t.out("a.wav.json"), bytesOf(t.out("a.wav.json")).replace("\"midiwav\": \"", "\"midiwav\": \"0."));
     },
     usual, true, false},
    {"sidecar of another source", usual,
     [](Resume &t) { writeFile(t.out("a.wav.json"), bytesOf(t.out("b.wav.json"))); }, usual, true, false},
    {"sidecar written before the keys of the tail, the level and the type", usual,
     [](Resume &t) {
         t.rewriteSidecar([](QJsonObject &sidecar) {
             for (const char *key : {"type", "tail", "normalize", "clipped_samples"})
                 sidecar.remove(QString::fromLatin1(key));
         });
     },
     usual, true, true},
    {"sidecar written before those keys, another tail", usual,
     [](Resume &t) {
         t.rewriteSidecar([](QJsonObject &sidecar) {
             for (const char *key : {"type", "tail", "normalize", "clipped_samples"})
                 sidecar.remove(QString::fromLatin1(key));
         });
     },
     with(usual, {"--tail=auto"}), false, false, false, "tail", "auto"},
    {"result cut short", usual,
     [](Resume &t) {
         const QByteArray wav = bytesOf(t.out("a.wav"));
         writeFile(t.out("a.wav"), wav.left(wav.size() / 2));
     },
     usual, true, false},
    {"result removed", usual, [](Resume &t) { QFile::remove(t.out("a.wav")); }, usual, true, false},
    {"result replaced by a run without --sidecar, with another SoundFont", byChannel,
     [](Resume &t) {
         EXPECT_EQ(convert(usual + QStringList{"-s", t.in("silenced.sf2"), "--output=" + t.out(), t.sources[0]}).status,
                   0);
     },
     byChannel, true, false},
    {"other template", usual, nothing, {"--format=m811"}, false, false, false, "format", "m811"},
    {"the same format through another template",
     usual,
     nothing,
     {"--format=s1644", "--rate=22050", "--bits=8"},
     true,
     true},
    {"the default tail said", usual, nothing, with(usual, {"--tail=0,5"}), true, true, false, "tail", "0.5"},
    {"another tail", usual, nothing, with(usual, {"--tail=auto"}), false, false, false, "tail", "auto"},
    {"the same tail", with(usual, {"--tail=auto"}), nothing, with(usual, {"--tail=auto"}), true, true},
    {"normalised", usual, nothing, with(usual, {"--normalize=peak"}), false, false, false, "normalize", "peak=-1"},
    {"another peak", with(usual, {"--normalize=peak"}), nothing, with(usual, {"--normalize=peak=-2"}), false, false,
     false, "normalize", "peak=-2"},
    {"loudness", with(usual, {"--normalize=peak"}), nothing, with(usual, {"--normalize=loudness"}), false, false, false,
     "normalize", "loudness=-16"},
    {"the same loudness said otherwise", with(usual, {"--normalize=loudness"}), nothing,
     with(usual, {"--normalize=loudness=-16"}), true, true, false, "normalize", "loudness=-16"},
    {"24 bits", usual, nothing, with(usual, {"--bits=24"}), false, false, false, "format", QJsonValue()},
    {"another rate", with(usual, {"--bits=24"}), nothing, with(usual, {"--bits=24", "--rate=48000"}), false, false,
     false, "sample_rate", 48000},
    {"mono", with(usual, {"--bits=24"}), nothing, with(usual, {"--bits=24", "--channels=1"}), false, false, false,
     "channels", 1},
    {"the template again", with(usual, {"--bits=24"}), nothing, usual, false, false, false, "format", "s822"},
    {"another type: another result", usual, nothing, with(usual, {"--type=flac", "--bits=16"}), false, false, false,
     "type", "flac"},
    {"the same other type", with(usual, {"--type=flac", "--bits=16"}), nothing,
     with(usual, {"--type=flac", "--bits=16"}), true, true},
    {"other SoundFont", usual, nothing, with(usual, {"-s", "@silenced.sf2"}), false, false},
    {"the same SoundFonts stacked", with(usual, {"-s", "@low.sf2", "-s", "@high.sf2"}), nothing,
     with(usual, {"-s", "@low.sf2", "-s", "@high.sf2"}), true, true},
    {"the SoundFonts the other way round", with(usual, {"-s", "@low.sf2", "-s", "@high.sf2"}), nothing,
     with(usual, {"-s", "@high.sf2", "-s", "@low.sf2"}), false, false},
    {"one SoundFont of two", with(usual, {"-s", "@low.sf2", "-s", "@high.sf2"}), nothing,
     with(usual, {"-s", "@high.sf2"}), false, false},
    {"the same SoundFonts elsewhere", with(usual, {"-s", "@high.sf2", "-s", "@elsewhere/low.sf2"}), nothing,
     with(usual, {"-s", "@high.sf2", "-s", "@low.sf2"}), true, true},
    {"one SoundFont more", with(usual, {"-s", "@high.sf2", "-s", "@low.sf2"}), nothing,
     with(usual, {"-s", "@high.sf2", "-s", "@low.sf2", "-s", "@fifth.sf2"}), false, false},
    {"a SoundFont below written over", with(usual, {"-s", "@high.sf2", "-s", "@low.sf2", "-s", "@fifth.sf2"}),
     [](Resume &t) { writeFile(t.in("low.sf2"), Resume::soundFontBytes(miditest::tinySoundFont(0, 0, 20))); },
     with(usual, {"-s", "@high.sf2", "-s", "@low.sf2", "-s", "@fifth.sf2"}), false, false},
    {"same stems", byChannel, nothing, byChannel, true, true},
    {"a stem removed", byChannel, [](Resume &t) { QFile::remove(t.out("a.ch10.wav")); }, byChannel, true, false},
    {"stems by track after stems by channel", byChannel, nothing, byTrack, false, false},
    {"stems by channel after stems by track", byTrack, nothing, byChannel, false, false},
    {"no stems after stems", byChannel, nothing, usual, false, false},
    {"source changed to fewer stems", byChannel, [](Resume &t) { writeFile(t.sources[0], duoFile(true)); }, byChannel,
     true, false},
    {"sidecar naming its files as an earlier version did", byChannel,
     [](Resume &t) { t.rewriteSidecar(absoluteNames); }, byChannel, true, true},
    {"sidecar naming a stem that is none", byChannel,
     [](Resume &t) {
         t.rewriteSidecar([](QJsonObject &sidecar) {
             QJsonArray stems = sidecar.value("stem_files").toArray();
             QJsonObject entry = stems.first().toObject();
             entry.insert("result", "b.wav");
             stems.replace(0, entry);
             sidecar.insert("stem_files", stems);
         });
     },
     byChannel, true, false},
    {"folder copied", byChannel, [](Resume &t) { t.copyOutput(); }, byChannel, true, true, true},
    {"folder copied, a stem removed in the copy", byChannel,
     [](Resume &t) {
         t.copyOutput();
         QFile::remove(QDir(t.copy).filePath("a.ch01.wav"));
     },
     byChannel, true, false, true},
};

// Whatever --resume does, it ends with the bytes of a clean run with its own
// settings, each result agreeing with its sidecar, and beside a result only
// its sidecar and the stems that sidecar lists: never stems of a set it
// replaced.
TEST_P(Resume, RendersAgainOnlyWhatNoLongerHolds)
{
    const ResumeCase &c = GetParam();
    const QStringList settings = resolved(c.settings);
    ASSERT_EQ(convert(resolved(c.first) + QStringList{"--sidecar", "--output=" + out()} + sources).status, 0);
    c.change(*this);
    const QString folder = c.inCopy ? copy : out();
    const QString type = settings.contains("--type=flac") ? "flac" : "wav";
    const auto result = [&](const QString &name) {
        return QDir(folder).filePath(QString(name).replace(".mid", "." + type));
    };
    const QString report = in("report.jsonl");
    const Outcome r = convert(settings + QStringList{"--resume", "--report=" + report, "--output=" + folder} + sources);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QMap<QString, QJsonObject> reported = bySource(reportLines(report));
    ASSERT_EQ(reported.size(), 3);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const bool skipped = i == 0 ? c.aSkipped : c.othersSkipped;
        EXPECT_EQ(reported.value(sources[i]).value("status").toString(), skipped ? "skipped" : "converted")
            << names[i].toStdString();
        // Whatever was done, a result and its sidecar now agree.
        const QString written = result(names[i]);
        EXPECT_EQ(jsonFile(written + ".json").value("source_sha256").toString(),
                  QString::fromLatin1(sha256(bytesOf(sources[i]))));
        EXPECT_EQ(jsonFile(written + ".json").value("frames").toInteger(), mediatest::readWavHeader(written).frames);
    }
    if (c.key)
        EXPECT_EQ(jsonFile(result("a.mid") + ".json").value(QString::fromLatin1(c.key)), c.value);

    // The bytes of a clean run, stems included, and nothing else of a's.
    QTemporaryDir clean;
    ASSERT_EQ(convert(settings + QStringList{"--output=" + clean.path(), sources[0]}).status, 0);
    QStringList expected;
    for (const QString &name : contents(clean.path())) {
        EXPECT_TRUE(bytesOf(QDir(folder).filePath(name)) == bytesOf(QDir(clean.path()).filePath(name)))
            << name.toStdString() << ": not the bytes of a clean run";
        expected << name;
    }
    expected.removeOne(media::fileNameOf(result("a.mid")));
    expected << media::fileNameOf(result("a.mid")) + ".json";
    expected.sort();
    EXPECT_EQ(companionsOf(result("a.mid")), expected);

    // Standard output names the results written, not those kept.
    const QStringList told = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(told.contains(result("a.mid")), !c.aSkipped) << r.out.toStdString();
    EXPECT_EQ(told.contains(result("b.mid")), !c.othersSkipped) << r.out.toStdString();
    EXPECT_EQ(told.isEmpty(), c.aSkipped && c.othersSkipped) << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, Resume, ::testing::ValuesIn(resumeCases),
                         [](const ::testing::TestParamInfo<ResumeCase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Killed with SIGKILL in the middle of a batch, then run again with --resume:
// the results told before the kill are not rendered again, all the others
// are, and the results end with the bytes of one clean run. The killed run's
// report holds whole lines only, and no temporary file is left.
TEST_F(Records, KilledThenResumedEndsAsOneCleanRun)
{
    const QStringList sources = {midi("fanfare.midi"),         midi("nyquist_test.mid"),
                                 midi("test-karaoke-kar.mid"), midi("openjdk_MidiSMPTE_30fps.mid"),
                                 midi("mma_tempo.mid"),        midi("test-2-tracks-type-2.mid"),
                                 midi("twinkle-kar.kar"),      midi("ⓉⒺⓈⓉ.mid")};
    const QStringList settings = {"--format=s1622", "--jobs=2"};
    QTemporaryDir cleanDir;
    ASSERT_EQ(convert(settings + QStringList{"--output=" + cleanDir.path()} + sources).status, 0);

    const QString killedReport = in("killed.jsonl");
    QStringList told;
    {
        Conversion killed(settings + QStringList{"--resume", "--report=" + killedReport, "--output=" + out()}
                          + sources);
        ASSERT_TRUE(killed.started());
        ASSERT_TRUE(killed.waitForLine()) << killed.err().toStdString();
        ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
        EXPECT_EQ(killed.wait(), -1) << "it ended before the kill";
        for (const QByteArray &line : killed.out().split('\n'))
            if (!line.isEmpty())
                told << media::pathFromBytes(line);
    }
    ASSERT_FALSE(told.isEmpty());
    // What the kill left: results with their sidecars, nothing else.
    QStringList finished;
    for (const QString &name : contents(out())) {
        EXPECT_TRUE(name.endsWith(".wav") || name.endsWith(".wav.json")) << "left behind: " << name.toStdString();
        if (name.endsWith(".wav.json"))
            finished << out(name.chopped(5));
    }
    for (const QString &result : told)
        EXPECT_TRUE(finished.contains(result)) << "told without its sidecar: " << result.toStdString();
    for (const QJsonObject &line : reportLines(killedReport))
        EXPECT_EQ(line.value("status").toString(), "converted");

    const QString report = in("resumed.jsonl");
    const Outcome resumed =
        convert(settings + QStringList{"--resume", "--report=" + report, "--output=" + out()} + sources);
    EXPECT_EQ(resumed.status, 0) << resumed.err.toStdString();
    const std::vector<QJsonObject> lines = reportLines(report);
    EXPECT_EQ(lines.size(), std::size_t(sources.size()));
    int rendered = 0;
    for (const QJsonObject &line : lines) {
        const QString result = line.value("result").toString();
        SCOPED_TRACE(result.toStdString());
        EXPECT_EQ(line.value("status").toString(), finished.contains(result) ? "skipped" : "converted");
        rendered += line.value("status").toString() == "converted";
    }
    EXPECT_GT(rendered, 0) << "the kill came too late to show anything";
    for (const QString &name : contents(cleanDir.path())) {
        EXPECT_TRUE(bytesOf(out(name)) == bytesOf(QDir(cleanDir.path()).filePath(name)))
            << name.toStdString() << " differs from the clean run's";
    }
    EXPECT_EQ(contents(out()).size(), 2 * contents(cleanDir.path()).size());
}

// Stopped by SIGTERM in the middle of a file: the file under way and those
// not started are reported interrupted, after the ones converted.
TEST_F(Records, InterruptedFilesAreReported)
{
    const QString report = in("report.jsonl");
    const QStringList sources = {midi("fanfare.midi"), midi("concerto_for_orchestra_1.mid"), midi("nyquist_test.mid")};
    Conversion run(QStringList{"--jobs=1", "--report=" + report, "--output=" + out()} + sources);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForLine()) << run.err().toStdString();
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait(), -1) << "not ended by the signal";
    const std::vector<QJsonObject> lines = reportLines(report);
    ASSERT_EQ(lines.size(), 3u) << bytesOf(report).toStdString();
    // The file under way is interrupted; the one never started is said so,
    // with no result.
    const char *const expected[] = {"converted", "interrupted", "not_started"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].value("source").toString(), sources[qsizetype(i)]);
        EXPECT_EQ(lines[i].value("status").toString(), QString::fromLatin1(expected[i]));
        EXPECT_EQ(lines[i].value("reason").toString(), QString::fromLatin1(expected[i]));
    }
    EXPECT_EQ(lines[1].value("result").toString(), out("concerto_for_orchestra_1.wav"));
    EXPECT_FALSE(exists(out("concerto_for_orchestra_1.wav")));
    EXPECT_TRUE(lines[2].value("result").isNull());
}

// Standard output closed before the first result: the batch goes on to its
// end, writes every result and report line, tells the failure once and ends
// with status 1.
TEST_F(Records, AClosedStandardOutputStopsNothing)
{
    const QString report = in("report.jsonl");
    const QStringList sources = {midi("fanfare.midi"), midi("nyquist_test.mid"), midi("ardour_click.mid")};
    Conversion run(QStringList{"--jobs=1", "--report=" + report, "--output=" + out()} + sources);
    ASSERT_TRUE(run.started());
    run.closeOutput();
    EXPECT_EQ(run.wait(), 1) << "ended by a signal, or told success";
    const std::vector<QJsonObject> lines = reportLines(report);
    ASSERT_EQ(lines.size(), 3u) << bytesOf(report).toStdString();
    for (const QJsonObject &line : lines) {
        EXPECT_EQ(line.value("status").toString(), "converted");
        EXPECT_TRUE(exists(line.value("result").toString()));
    }
    EXPECT_EQ(run.err().count("impossible d'écrire sur la sortie standard : "), 1) << run.err().toStdString();
}

// A result's path goes to standard output only once its report line is
// written: a program that reads the paths finds each in the report.
TEST_F(Records, EachPathToldIsReportedFirst)
{
    const QString report = in("report.jsonl");
    Conversion run(
        {"--jobs=1", "--report=" + report, "--output=" + out(), midi("fanfare.midi"), midi("nyquist_test.mid")});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForLine()) << run.err().toStdString();
    const QString first = QString::fromUtf8(run.out().left(run.out().indexOf('\n')));
    const std::vector<QJsonObject> lines = reportLines(report);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].value("result").toString(), first);
    EXPECT_EQ(run.wait(), 0);
}

// A source replaced by a longer file right after the program read it (while
// another file renders): its result, its length and its sidecar's hash are
// all of the bytes read, so that --resume then sees the change and converts
// it again, where it used to keep a cut result for ever.
TEST_F(Records, ASourceChangedAfterItsReadingIsRenderedAsRead)
{
    const QString changing = in("b.mid");
    const QByteArray before = bytesOf(midi("fanfare.midi"));
    ASSERT_TRUE(writeFile(changing, before));
    QTemporaryDir plain;
    ASSERT_EQ(convert({"--output=" + plain.path(), changing}).status, 0);

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, media::pathBytes(changing).constData(), IN_ACCESS | IN_CLOSE_NOWRITE), 0);
    const QStringList arguments = {"--jobs=1", "--resume", "--output=" + out(), midi("claire_de_lune.mid"), changing};
    Conversion run(arguments);
    ASSERT_TRUE(run.started());
    // Once the program has read the file and closed it, a longer one takes
    // its name.
    bool read = false;
    for (bool replaced = false; !replaced;) {
        pollfd ready{watch, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the file was never read";
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got && !replaced;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            read = read || (event->mask & IN_ACCESS);
            if (read && (event->mask & IN_CLOSE_NOWRITE)) {
                ASSERT_TRUE(writeFile(in("longer.mid"), bytesOf(midi("twinkle-kar.kar"))));
                ASSERT_EQ(
                    ::rename(media::pathBytes(in("longer.mid")).constData(), media::pathBytes(changing).constData()),
                    0);
                replaced = true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(run.wait(), 0) << run.err().toStdString();

    EXPECT_TRUE(bytesOf(out("b.wav")) == bytesOf(QDir(plain.path()).filePath("b.wav"))) << "not the bytes read";
    EXPECT_EQ(jsonFile(out("b.wav.json")).value("source_sha256").toString(), QString::fromLatin1(sha256(before)));
    const Outcome again = convert(arguments);
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, media::pathBytes(out("b.wav")) + "\n");
}

// A SoundFont of one instrument: `program` of `bank` (128: the drum kits).
QByteArray tinySoundFont(int bank, int program)
{
    const miditest::Bytes font = miditest::tinySoundFont(bank, program);
    return QByteArray(reinterpret_cast<const char *>(font.data()), qsizetype(font.size()));
}

// Two seconds of a MIDI file: `program` on `channel`, and a note when asked.
QByteArray twoSeconds(int channel, int program, bool note)
{
    using namespace miditest;
    Track track;
    track.event(0, {std::uint8_t(0xC0 | channel), std::uint8_t(program)});
    track.event(0, {std::uint8_t(0xB0 | channel), 7, 100});
    if (note) {
        track.event(0, {std::uint8_t(0x90 | channel), 60, 100});
        track.event(768, {std::uint8_t(0x80 | channel), 60, 0});
    } else {
        track.event(768, {std::uint8_t(0xB0 | channel), 10, 64});
    }
    track.end(0);
    const Bytes file = smf(0, 192, {track}); // 120 bpm: 768 ticks are two seconds
    return QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
}

// A file whose notes the SoundFont cannot play gives a silent result: it is
// written, and told on standard error and in the report. A silent file is
// not told, nor a file the SoundFont plays.
TEST_F(Records, SilentResultsOfFilesThatPlayNotesAreTold)
{
    const QString melodic = in("melodic.sf2");
    ASSERT_TRUE(writeFile(melodic, tinySoundFont(0, 0)));
    const QString drums = in("drums.sf2");
    ASSERT_TRUE(writeFile(drums, tinySoundFont(128, 0)));
    const struct {
        const char *name;
        const QString &soundFont;
        QByteArray file;
        bool silent;
        bool told;
    } cases[] = {
        {"played", melodic, twoSeconds(0, 0, true), false, false},
        // FluidSynth plays a missing program with another of the same bank.
        {"another program", melodic, twoSeconds(0, 40, true), false, false},
        {"no drum kit", melodic, twoSeconds(9, 0, true), true, true},
        {"drum kits only", drums, twoSeconds(0, 0, true), true, true},
        {"no note", melodic, twoSeconds(0, 0, false), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = in(QString::fromLatin1(c.name) + ".mid");
        ASSERT_TRUE(writeFile(source, c.file));
        const QString report = in(QString::fromLatin1(c.name) + ".jsonl");
        const Outcome r = convert({"--sidecar", "--soundfont=" + c.soundFont, "--report=" + report, "--format=s1644",
                                   "--output=" + out(), source});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QString result = out(QString::fromLatin1(c.name) + ".wav");
        const std::vector<QJsonObject> lines = reportLines(report);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].value("status").toString(), "converted");
        EXPECT_EQ(lines[0].value("silent").toBool(!c.silent), c.silent);
        EXPECT_EQ(jsonFile(result + ".json").value("silent").toBool(!c.silent), c.silent);
        EXPECT_EQ(std::isnan(storedPeakDbfs(result)) || storedPeakDbfs(result) < -90, c.silent);
        EXPECT_EQ(lines[0].value("reason").toString(), c.told ? "silent" : "converted");
        const QByteArray warning = "midiwav : " + media::pathBytes(source) + " -> " + media::pathBytes(result)
            + " : résultat silencieux (crête sous -90 dBFS) alors que le fichier joue des notes";
        EXPECT_EQ(r.err.contains(warning), c.told) << r.err.toStdString();
        EXPECT_EQ(r.out, media::pathBytes(result) + '\n') << "the result is written all the same";
    }
}

// A report that cannot be opened stops the run before anything is converted;
// one that cannot be written is told, and the exit status says so.
TEST_F(Records, AReportThatCannotBeWrittenIsTold)
{
    const Outcome missing = convert({"--report=" + in("none/report.jsonl"), "--output=" + out(), midi("fanfare.midi")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("midiwav : impossible d'écrire le rapport "
                                     + media::pathBytes(in("none/report.jsonl"))
                                     + " : Aucun fichier ou dossier de ce type\n"))
        << missing.err.toStdString();
    EXPECT_TRUE(contents(out()).isEmpty());

    const Outcome full =
        convert({"--report=/dev/full", "--output=" + out(), midi("fanfare.midi"), midi("nyquist_test.mid")});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(
        full.err.count("impossible d'écrire dans le rapport /dev/full : Aucun espace disponible sur le périphérique"),
        1)
        << full.err.toStdString();
    EXPECT_EQ(contents(out()), QStringList({"fanfare.wav", "nyquist_test.wav"})) << "the batch goes on";
}

} // namespace

// With --stems, the sidecar lists each stem written, by its name beside it,
// with the programs it played; standard output names the stems before their
// mix. (What --resume does with stems is in the resume table above.)
TEST_F(Records, StemsAreListedByTheirMode)
{
    const QString source = in("duo.mid");
    ASSERT_TRUE(writeFile(source, duoFile()));

    const Outcome first = convert({"--stems=channel", "--sidecar", "--format=s1644", "--output=" + out(), source});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(first.out),
              out("duo.ch01.wav") + "\n" + out("duo.ch10.wav") + "\n" + out("duo.wav") + "\n");
    const QJsonObject sidecar = jsonFile(out("duo.wav.json"));
    EXPECT_EQ(sidecar.value("stems").toString(), "channel");
    EXPECT_EQ(sidecar.value("result").toString(), "duo.wav");
    EXPECT_EQ(sidecar.value("source").toString(), source);
    const QJsonArray stems = sidecar.value("stem_files").toArray();
    ASSERT_EQ(stems.size(), 2);
    const struct {
        const char *file;
        int channel;
        int bank;
        int program;
    } expected[] = {{"duo.ch01.wav", 1, 0, 40}, {"duo.ch10.wav", 10, 128, 0}};
    for (qsizetype i = 0; i < stems.size(); ++i) {
        const QJsonObject stem = stems[i].toObject();
        EXPECT_EQ(stem.value("result").toString(), expected[i].file);
        EXPECT_EQ(stem.value("channel").toInt(), expected[i].channel);
        const QJsonObject played = stem.value("programs").toArray().first().toObject();
        EXPECT_EQ(played.value("bank").toInt(), expected[i].bank);
        EXPECT_EQ(played.value("program").toInt(), expected[i].program);
        EXPECT_FALSE(played.value("preset").toString().isEmpty());
        EXPECT_EQ(stem.value("frames").toInteger(), sidecar.value("frames").toInteger());
        EXPECT_EQ(stem.value("frames").toInteger(), mediatest::readWavHeader(out(expected[i].file)).frames);
    }

    // By track, the stems are named after the tracks, and listed with the
    // channels they play.
    ASSERT_EQ(convert({"--stems=track", "--sidecar", "--format=s1644", "--output=" + out(), source}).status, 0);
    const QJsonArray tracks = jsonFile(out("duo.wav.json")).value("stem_files").toArray();
    ASSERT_EQ(tracks.size(), 2);
    const struct {
        const char *file;
        int track;
        const char *name;
        int channel;
    } byTrack[] = {{"duo.tr01-Melodie.wav", 1, "Melodie", 1}, {"duo.tr02-Rythme.wav", 2, "Rythme", 10}};
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const QJsonObject stem = tracks[i].toObject();
        EXPECT_EQ(stem.value("result").toString(), byTrack[i].file);
        EXPECT_TRUE(exists(out(byTrack[i].file)));
        EXPECT_EQ(stem.value("track").toInt(), byTrack[i].track);
        EXPECT_EQ(stem.value("track_name").toString(), byTrack[i].name);
        EXPECT_EQ(stem.value("channels").toArray(), QJsonArray{byTrack[i].channel});
    }
}

// Two tracks strike the same key on one channel, the second before the first
// lets go. Rendered as one channel, the second note takes the first's place
// (one voice per key and channel); by track they ring apart. So the result
// written with --stems track is not the ordinary render; by channel it is,
// but for the rounding of float sums. The sidecar says which mix it holds.
TEST_F(Records, TheSidecarTellsWhichMixWasWritten)
{
    using miditest::Track;
    const miditest::Bytes file =
        miditest::smf(1, 480,
                      {Track().event(0, {0xC0, 0}).event(0, {0x90, 60, 100}).event(960, {0x80, 60, 0}).end(0),
                       Track().event(240, {0x90, 60, 100}).event(960, {0x80, 60, 0}).end(960)});
    const QString source = in("unisson.mid");
    ASSERT_TRUE(writeFile(source, QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()))));
    QTemporaryDir plain;
    ASSERT_EQ(convert({"--format=s1644", "--output=" + plain.path(), source}).status, 0);
    const mediatest::Wav render = wavAt(QDir(plain.path()).filePath("unisson.wav"));
    ASSERT_TRUE(render.ok);

    const struct {
        const char *mode;
        const char *mix;
        int largestStep; // from the ordinary render, at 16 bits
    } cases[] = {{"", "render", 0}, {"channel", "sum_of_channel_stems", 1}, {"track", "sum_of_track_stems", 32768}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QDir(out()).removeRecursively();
        QStringList options = {"--sidecar", "--format=s1644", "--output=" + out(), source};
        if (*c.mode)
            options << QStringLiteral("--stems=%1").arg(QString::fromLatin1(c.mode));
        ASSERT_EQ(convert(options).status, 0);
        EXPECT_EQ(jsonFile(out("unisson.wav.json")).value("mix").toString(), QString::fromLatin1(c.mix));
        const mediatest::Wav mix = wavAt(out("unisson.wav"));
        ASSERT_EQ(mix.samples.size(), render.samples.size());
        int largest = 0;
        for (std::size_t i = 0; i < mix.samples.size(); ++i)
            largest = std::max(largest, std::abs(mix.samples[i] - render.samples[i]));
        EXPECT_LE(largest, c.largestStep);
        // By track, the notes that meet on one voice in the render ring apart.
        EXPECT_EQ(largest > 100, c.largestStep > 1) << largest;
    }
}
