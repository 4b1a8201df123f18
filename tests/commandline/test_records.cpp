// What midiwav --convert records of its results: the sidecar beside each,
// the report of each input, --resume after a run that was killed, and the
// silent result of a SoundFont that lacks the file's instruments.
#include "commandlinekit.h"
#include "media/files/filename.h"
#include "tests/midi/midifilebuilder.h"
#include "tests/midi/soundfontbuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fluidsynth.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace commandlinetest;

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

class Records : public Folders {};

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
            {"soundfont", smallSoundFont()},
            {"soundfont_sha256", sha256(bytesOf(smallSoundFont()))},
            {"source", e.source},
            {"source_sha256", sha256(bytesOf(e.source))},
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
        Running killed(
            conversion(settings + QStringList{"--resume", "--report=" + killedReport, "--output=" + out()} + sources));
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
    Running run(conversion(QStringList{"--jobs=1", "--report=" + report, "--output=" + out()} + sources));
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
    Running run(conversion(QStringList{"--jobs=1", "--report=" + report, "--output=" + out()} + sources));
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
    Running run(conversion(
        {"--jobs=1", "--report=" + report, "--output=" + out(), midi("fanfare.midi"), midi("nyquist_test.mid")}));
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
    Running run(conversion(arguments));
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
    EXPECT_EQ(jsonFile(out("b.wav.json")).value("source_sha256").toString(), sha256(before));
    const Outcome again = convert(arguments);
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, media::pathBytes(out("b.wav")) + "\n");
}

// Two seconds of a MIDI file: `program` on `channel`, and a note when asked.
miditest::Bytes twoSeconds(int channel, int program, bool note)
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
    return smf(0, 192, {track}); // 120 bpm: 768 ticks are two seconds
}

// A file whose notes the SoundFont cannot play gives a silent result: it is
// written, and told on standard error and in the report. A silent file is
// not told, nor a file the SoundFont plays.
TEST_F(Records, SilentResultsOfFilesThatPlayNotesAreTold)
{
    const QString melodic = in("melodic.sf2");
    ASSERT_TRUE(writeFile(melodic, miditest::tinySoundFont(0, 0)));
    const QString drums = in("drums.sf2");
    ASSERT_TRUE(writeFile(drums, miditest::tinySoundFont(128, 0)));
    const struct {
        const char *name;
        const QString &soundFont;
        miditest::Bytes file;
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
// mix. (What --resume does with stems is in test_resume.cpp's table.)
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
    ASSERT_TRUE(writeFile(source, file));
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
