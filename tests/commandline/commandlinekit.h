#pragma once

// What the tests of the command line share: the program started as a user
// starts it, what it writes read back by its bytes, the folders it is given.
// Paths are carried as media/files/filename.h carries them, so that a name
// that is not UTF-8 reaches the program and comes back unchanged.
#include "wavtestkit.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace commandlinetest {

// The program under test.
QString program();
// The real MIDI file `name` of the shared collection.
QString midi(const QString &name);
// The small General MIDI SoundFont the program renders with in the tests.
QString smallSoundFont();

// The test's environment without a display of any kind, with the small
// SoundFont and SDL's driver that plays nothing.
QProcessEnvironment environment();

// A program to start and what it is given. Its standard input is `input`
// (nothing to read when empty); its standard output and error are read as
// they come unless sent elsewhere.
struct Launch {
    QString command = program();
    QStringList arguments = {};
    QProcessEnvironment environment = commandlinetest::environment();
    QString folder = {}; // its working folder; the test's own when empty
    QByteArray input = {};
    QString outputFile = {}; // standard output written there rather than read
    bool errorWithOutput = false; // standard error read together with standard output
    int errorTo = -1; // a descriptor (a terminal) standard error goes to rather than read
    bool ownGroup = false; // a process group of its own, as a shell's foreground job
};

// A program started, its output read while it runs. The test process starts
// it from its only thread, as ThreadSanitizer needs (see tests/media). A
// program still running when this is destroyed is killed, its group with it.
class Running {
public:
    explicit Running(const Launch &launch);
    ~Running();
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Reads what comes until `seen` holds, up to two minutes of silence;
    // false at the end of the output or after that silence.
    bool waitUntil(const std::function<bool()> &seen);
    // A whole line on standard output.
    bool waitForLine();
    // A whole line of standard output that holds `text`.
    bool waitForLine(const QString &text);
    // Reads the output to its end and waits for the program: its exit
    // status, or -1 when a signal ended it (signal() tells which). A program
    // silent for two minutes, or still running after `withinMs` when given,
    // fails the test and is killed.
    int wait(int withinMs = -1);
    int signal() const { return m_signal; }

    // Closes the reading end of standard output: the program's writes to it
    // fail from then on.
    void closeOutput();

    QByteArray out() const { return m_output; }
    QByteArray err() const { return m_error; }

private:
    // Where standard input is read from: `input` written in a file, or nothing.
    QByteArray standardInput(const QByteArray &input);
    bool readSome(int timeoutMs);

    QTemporaryDir m_inputDir;
    pid_t m_pid = -1;
    bool m_ownGroup = false;
    int m_out = -1;
    int m_err = -1;
    bool m_waited = false;
    int m_signal = 0;
    QByteArray m_output;
    QByteArray m_error;
};

// How a program ended and what it wrote.
struct Outcome {
    int status = -1; // the exit status, -1 when a signal ended it
    QByteArray out;
    QByteArray err;

    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
};

// Runs a program to its end.
Outcome run(const Launch &launch);
// midiwav --convert ARGUMENTS, to start.
Launch conversion(const QStringList &arguments);
// midiwav --convert ARGUMENTS run to its end.
Outcome convert(const QStringList &arguments);

// The outcome of a run of the program: its status, its standard output, and
// standard error made of the program's own lines only, holding `messages`.
void expectOutcome(const Outcome &outcome, int status, const QString &out, const QStringList &messages);

// Files named by their bytes.
QByteArray bytesOf(const QString &path);
bool writeFile(const QString &path, const QByteArray &content);
bool writeFile(const QString &path, const std::vector<std::uint8_t> &content);
bool exists(const QString &path);
// The SHA-256 of `bytes` in hexadecimal, as a sidecar writes it.
QString sha256(const QByteArray &bytes);

// What is in a folder, hidden files too, by name.
QStringList contents(const QString &folder);
// Every file under a folder, relative to it, sorted.
QStringList tree(const QString &folder);
// The names in a folder as bytes, in byte order.
QList<QByteArray> namesIn(const QString &folder);
// Every name in a folder removed by its bytes: QTemporaryDir cannot remove
// names that are not UTF-8.
void emptyByBytes(const QString &folder);

// A JSON file read whole: a sidecar.
QJsonObject jsonFile(const QString &path);
// The report's lines, each a whole JSON object; a line that is not makes the
// test fail.
std::vector<QJsonObject> reportLines(const QString &path);
// The report's lines by source.
QMap<QString, QJsonObject> bySource(const std::vector<QJsonObject> &lines);

// A WAV file read whole, whatever its name: the WAV kit takes UTF-8 names only.
mediatest::Wav wavAt(const QString &path);

// A MIDI file of two tracks, "Melodie" and "Rythme": a guitar on channel 1
// and, unless `solo`, drums on channel 10; 1.5 s at 120 bpm.
std::vector<std::uint8_t> duoFile(bool solo = false);

// Writes three small SoundFonts that sound apart in `folder`: low.sf2 and
// high.sf2 define program 0, fifth.sf2 program 5 alone.
bool writeThreeSoundFonts(const QString &folder);

// The folders of a test: the output folder the program is given, and a
// scratch folder for its inputs.
class Folders : public ::testing::Test {
protected:
    QString out(const QString &name = {}) const;
    QString in(const QString &name) const;
    // A copy of the shared MIDI file `source` at `name` in the scratch
    // folder, its folders made.
    QString copyMidi(const QString &source, const QString &name) const;
    // The output folder emptied, folders and hidden files too.
    void emptyOut() const;

    QTemporaryDir outDir;
    QTemporaryDir scratch;
};

} // namespace commandlinetest
