// What midiwav --convert makes beyond the templates: each type, sample size,
// rate and channel count read back with libsndfile, the tail that waits for
// quiet, the normalised level, the result named by --output-file, clipped
// samples told. (What --resume does when an option that changes the bytes
// changes is in test_resume.cpp's table.)
#include "commandlinekit.h"
#include "media/wav/levelmeter.h"
#include "tests/midi/midifilebuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using namespace commandlinetest;
using mediatest::readWav;
using mediatest::Wav;

// fanfare.midi lasts 2.1 s: 92610 frames at the engine's 44100 Hz.
const QString fanfare = midi(QStringLiteral("fanfare.midi"));
constexpr std::int64_t fanfareFrames = 92610;
constexpr std::int64_t halfSecond = 22050;

// The largest magnitude of the samples as read back, in dBFS.
double peakDbfs(const Wav &wav)
{
    float peak = 0;
    for (float v : wav.floats)
        peak = std::max(peak, std::abs(v));
    return media::toDbfs(peak);
}

// 1.5 s (96 ticks a quarter at 120 bpm) of the melodic channels among the
// first `channels` at full volume, each striking a chord (a note every `step`
// semitones) at full velocity: louder than full scale.
miditest::Bytes clippingFile(std::uint8_t channels = 16, std::uint8_t step = 6)
{
    miditest::Track track;
    for (std::uint8_t ch = 0; ch < channels; ++ch) {
        if (ch == 9)
            continue;
        track.event(0, {std::uint8_t(0xC0 | ch), 30});
        track.event(0, {std::uint8_t(0xB0 | ch), 7, 127});
        track.event(0, {std::uint8_t(0xB0 | ch), 11, 127});
        for (std::uint8_t note = 36; note <= 84; note += step)
            track.event(0, {std::uint8_t(0x90 | ch), note, 127});
    }
    track.end(288);
    return miditest::smf(0, 96, {track});
}

// Organ notes held on past the file's end at 1.5 s (no note-off): they
// never fall quiet.
miditest::Bytes endlessFile()
{
    miditest::Track track;
    track.event(0, {0xC0, 19}).event(0, {0x90, 60, 100}).event(288, {0x90, 64, 100}).end(0);
    return miditest::smf(0, 96, {track});
}

TEST(Outputs, EveryTypeIsWrittenAndReadsBack)
{
    QTemporaryDir dir;
    const struct {
        QStringList options;
        const char *extension;
        int major;
        int subtype;
        int channels;
        int rate;
    } cases[] = {
        {{}, "wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 2, 44100}, // the command line's default, s1644
        {{"-f", "m848"}, "wav", SF_FORMAT_WAV, SF_FORMAT_PCM_U8, 1, 48000},
        {{"-f", "s1648"}, "wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 2, 48000},
        {{"--bits=24", "--rate=96000"}, "wav", SF_FORMAT_WAV, SF_FORMAT_PCM_24, 2, 96000},
        {{"--float", "--channels=1", "--rate=8000"}, "wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT, 1, 8000},
        {{"-f", "m811", "--bits=16", "--rate=192000"}, "wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 1, 192000},
        {{"--type=flac"}, "flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 2, 44100},
        {{"--type=flac", "--bits=24", "--rate=192000"}, "flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24, 2, 192000},
        {{"--type=ogg"}, "ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, 2, 44100},
        {{"--type=ogg", "-f", "m822"}, "ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, 1, 22050},
        {{"--type=mp3"}, "mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, 2, 44100},
        {{"--type=mp3", "--channels=1", "--rate=22050"}, "mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, 1, 22050},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const QString output = dir.filePath(QString::number(++n));
        const Outcome run = convert(c.options + QStringList{QStringLiteral("-o"), output, fanfare});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QString result = output + QStringLiteral("/fanfare.") + QString::fromLatin1(c.extension);
        EXPECT_EQ(run.out, result.toUtf8() + '\n');
        const Wav wav = readWav(result);
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(wav.subFormat, c.subtype);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.rate, c.rate);
        // The file and its half second, at the result's rate.
        const std::int64_t frames = ((fanfareFrames + halfSecond) * c.rate + 22050) / 44100;
        EXPECT_EQ(wav.frames, frames);
        EXPECT_GT(peakDbfs(wav), -40); // music, not silence
        EXPECT_EQ(mediatest::entries(output), QStringList{QString::fromLatin1("fanfare.") + c.extension});
    }
}

TEST(Outputs, CombinationsThatCannotBeWrittenAreUsageErrors)
{
    QTemporaryDir dir;
    const struct {
        QStringList options;
        const char *reason;
    } cases[] = {
        {{"--type=flac", "-f", "m822"}, "FLAC s'écrit en 16 ou 24 bits, sans nombres flottants"},
        {{"--type=flac", "--float"}, "FLAC s'écrit en 16 ou 24 bits"},
        {{"--type=mp3", "--float"}, "MP3 n'a pas de taille d'échantillon à choisir"},
        {{"--type=ogg", "--bits=16"}, "OGG n'a pas de taille d'échantillon à choisir"},
        {{"--type=mp3", "--rate=96000"}, "MP3 ne s'écrit qu'à 8000, 11025"},
        {{"--output-file", "x.flac", "--bits=8"}, "FLAC s'écrit en 16 ou 24 bits"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const QString output = dir.filePath(QStringLiteral("out"));
        const QString report = dir.filePath(QStringLiteral("report.jsonl"));
        const Outcome run = convert(c.options + QStringList{QStringLiteral("--report"), report, fanfare});
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(QByteArray("ces résultats ne peuvent pas s'écrire : ") + c.reason))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        // Refused before anything: no report, no result.
        EXPECT_FALSE(QFile::exists(report));
        EXPECT_FALSE(QFile::exists(QStringLiteral("x.flac")));
    }
}

TEST(Outputs, OutputFileNamesTheResult)
{
    QTemporaryDir dir;
    // The type follows the extension; the folder is made; Anom.log would go beside it.
    const QString flac = dir.filePath(QStringLiteral("new/folder/Le résultat.FLAC"));
    Outcome run = convert({QStringLiteral("--output-file"), flac, fanfare});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, flac.toUtf8() + '\n');
    Wav wav = readWav(flac);
    EXPECT_EQ(wav.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_EQ(mediatest::entries(dir.filePath(QStringLiteral("new/folder"))), QStringList{"Le résultat.FLAC"});

    // No extension of a type: --type decides, the name is kept as given.
    const QString raw = dir.filePath(QStringLiteral("song.audio"));
    run = convert({QStringLiteral("--output-file=") + raw, QStringLiteral("--type=ogg"), fanfare});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(readWav(raw).format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);

    // An older result is replaced whole, with its sidecar.
    const QString wavPath = dir.filePath(QStringLiteral("mine.wav"));
    QFile older(wavPath);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
    older.close();
    run = convert({QStringLiteral("--output-file"), wavPath, QStringLiteral("--sidecar"), fanfare});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    wav = readWav(wavPath);
    EXPECT_EQ(wav.frames, fanfareFrames + halfSecond);
    EXPECT_EQ(jsonFile(wavPath + QStringLiteral(".json")).value(QStringLiteral("result")).toString(),
              QStringLiteral("mine.wav"));
    EXPECT_EQ(mediatest::entries(dir.path()), (QStringList{"mine.wav", "mine.wav.json", "new", "song.audio"}));

    // The two ways of naming a type disagree.
    run = convert({QStringLiteral("--output-file=") + wavPath, QStringLiteral("--type=mp3"), fanfare});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("--type mp3 contredit l'extension de")) << run.err.toStdString();
}

TEST(Outputs, FixedTailsLastWhatTheyAsk)
{
    QTemporaryDir dir;
    const struct {
        const char *tail;
        std::int64_t frames; // after the file's end, at 44100 Hz
    } cases[] = {{"0", 0}, {"0.5", halfSecond}, {"2,25", 99225}, {"60", 60 * 44100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tail);
        const QString result = dir.filePath(QStringLiteral("r.wav"));
        const Outcome run = convert(
            {QStringLiteral("--tail"), QString::fromLatin1(c.tail), QStringLiteral("--output-file"), result, fanfare});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(readWav(result).frames, fanfareFrames + c.frames);
    }
}

// --tail auto: the result ends with the frame that completes 100 ms below
// -90 dBFS on both sides after the file's end, the same bytes every run.
TEST(Outputs, AutomaticTailEndsOnQuietTheSameEveryRun)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.wav"));
    const QString second = dir.filePath(QStringLiteral("second.wav"));
    for (const QString &result : {first, second}) {
        const Outcome run = convert({QStringLiteral("--tail=auto"), QStringLiteral("--float"),
                                     QStringLiteral("--output-file"), result, fanfare});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }
    EXPECT_EQ(bytesOf(first), bytesOf(second));
    const Wav wav = readWav(first);
    constexpr std::int64_t quiet = 4410;
    ASSERT_GT(wav.frames, fanfareFrames + quiet);
    EXPECT_LT(wav.frames, fanfareFrames + 10 * 44100);
    const auto loudness = [&](std::int64_t frame) {
        return std::max(std::abs(wav.floats[std::size_t(2 * frame)]), std::abs(wav.floats[std::size_t(2 * frame + 1)]));
    };
    const float quietLevel = std::pow(10.0f, -90.0f / 20);
    for (std::int64_t f = wav.frames - quiet; f < wav.frames; ++f)
        ASSERT_LT(loudness(f), quietLevel) << f;
    // The frame before the quiet run still sounds: the result ends no later.
    EXPECT_GE(loudness(wav.frames - quiet - 1), quietLevel);

    // A note held on: the result stops 10 s after the file's end.
    const QString endless = dir.filePath(QStringLiteral("endless.mid"));
    ASSERT_TRUE(writeFile(endless, endlessFile()));
    const QString held = dir.filePath(QStringLiteral("held.wav"));
    const Outcome run = convert({QStringLiteral("--tail=auto"), QStringLiteral("--output-file"), held, endless});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(readWav(held).frames, 66150 + 10 * 44100); // 1.5 s, then the longest wait
}

TEST(Outputs, PeakNormalizationReachesItsTarget)
{
    QTemporaryDir dir;
    const struct {
        const char *normalize;
        QStringList format;
        double target;
    } cases[] = {
        {"peak", {}, -1},
        {"peak=-3,5", {QStringLiteral("--bits=24")}, -3.5},
        {"peak=0", {}, 0},
        {"peak=-12", {QStringLiteral("--float"), QStringLiteral("--rate=48000")}, -12},
        {"peak=-0.5", {QStringLiteral("--type=flac"), QStringLiteral("--channels=1")}, -0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.normalize);
        const QString result =
            dir.filePath(QStringLiteral("peak.") + (c.format.contains("--type=flac") ? "flac" : "wav"));
        const QString report = dir.filePath(QStringLiteral("peak.jsonl"));
        QFile::remove(report);
        const Outcome run = convert(c.format
                                    + QStringList{QStringLiteral("--normalize=") + QString::fromLatin1(c.normalize),
                                                  QStringLiteral("--report"), report, QStringLiteral("--output-file"),
                                                  result, fanfare});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const Wav wav = readWav(result);
        // Within rounding to the sample type; 0 dBFS is one step below full scale.
        EXPECT_NEAR(peakDbfs(wav), c.target, 0.01);
        const std::vector<QJsonObject> lines = reportLines(report);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].value(QStringLiteral("peak_dbfs")).toDouble(), c.target, 0.01);
        EXPECT_EQ(lines[0].value(QStringLiteral("clipped_samples")).toInteger(-1), 0);
        EXPECT_GT(lines[0].value(QStringLiteral("gain_db")).toDouble(), 5); // fanfare peaks near -21 dBFS
        EXPECT_FALSE(lines[0].value(QStringLiteral("gain_limited")).toBool(true));
    }
}

// An Ogg or MP3 result normalised to a 0 dBFS peak comes back from its
// decoder within full scale, and its report tells the decoded peak, the gain
// lowered for the decoder's headroom, and no clipping.
TEST(Outputs, LossyResultsNormalisedComeBackWithinFullScale)
{
    QTemporaryDir dir;
    const QString loud = dir.filePath(QStringLiteral("loud.mid"));
    ASSERT_TRUE(writeFile(loud, clippingFile()));
    for (const QString &source : {fanfare, loud}) {
        for (const char *type : {"ogg", "mp3"}) {
            const QString result = dir.filePath(QStringLiteral("lossy.") + QString::fromLatin1(type));
            SCOPED_TRACE((source + " as " + type).toStdString());
            const QString report = dir.filePath(QStringLiteral("lossy.jsonl"));
            QFile::remove(report);
            const Outcome run = convert({QStringLiteral("--normalize=peak=0"), QStringLiteral("--report"), report,
                                         QStringLiteral("--output-file"), result, source});
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
            const Wav wav = readWav(result);
            ASSERT_TRUE(wav.ok);
            const double decoded = std::accumulate(wav.floats.begin(), wav.floats.end(), 0.0,
                                                   [](double p, float v) { return std::max(p, double(std::abs(v))); });
            EXPECT_LE(decoded, 1.0);
            const std::vector<QJsonObject> lines = reportLines(report);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NEAR(lines[0].value(QStringLiteral("peak_dbfs")).toDouble(), media::toDbfs(decoded), 0.006);
            EXPECT_EQ(lines[0].value(QStringLiteral("clipped_samples")).toInteger(-1), 0);
            EXPECT_TRUE(lines[0].value(QStringLiteral("gain_limited")).toBool(false));
            EXPECT_TRUE(run.err.contains("au lieu de 0 : gain limité")) << run.err.toStdString();
        }
    }
}

// Measured again on the samples read back, by libebur128.
media::Levels levelsOf(const Wav &wav)
{
    media::LevelMeter meter(wav.channels, wav.rate);
    meter.add(wav.floats.data(), std::size_t(wav.frames));
    return meter.levels();
}

double loudnessOf(const Wav &wav)
{
    return levelsOf(wav).loudness.value_or(-1000);
}

double truePeakDbtpOf(const Wav &wav)
{
    return media::toDbfs(levelsOf(wav).truePeak);
}

TEST(Outputs, LoudnessNormalizationReachesItsTargetOrSaysWhyNot)
{
    QTemporaryDir dir;
    const struct {
        const char *normalize;
        double target;
        bool limited;
    } cases[] = {
        {"loudness", -16, false},
        {"loudness=-23", -23, false},
        {"loudness=-5", -5, true}, // its peak would go above -1 dBFS
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.normalize);
        const QString result = dir.filePath(QStringLiteral("loud.wav"));
        const QString report = dir.filePath(QStringLiteral("loud.jsonl"));
        QFile::remove(report);
        const Outcome run =
            convert({QStringLiteral("--float"), QStringLiteral("--normalize=") + c.normalize,
                     QStringLiteral("--report"), report, QStringLiteral("--output-file"), result, fanfare});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const Wav wav = readWav(result);
        const std::vector<QJsonObject> lines = reportLines(report);
        ASSERT_EQ(lines.size(), 1u);
        const QJsonObject &line = lines[0];
        EXPECT_EQ(line.value(QStringLiteral("gain_limited")).toBool(!c.limited), c.limited);
        EXPECT_NEAR(line.value(QStringLiteral("loudness_lufs")).toDouble(), loudnessOf(wav), 0.01);
        if (c.limited) {
            // Limited by the true peak, between the samples: they stay below it.
            EXPECT_LT(loudnessOf(wav), c.target - 0.1);
            EXPECT_NEAR(truePeakDbtpOf(wav), -1, 0.01);
            EXPECT_LE(peakDbfs(wav), -1 + 1e-6);
            EXPECT_TRUE(run.err.contains("gain limité")) << run.err.toStdString();
        } else {
            EXPECT_NEAR(loudnessOf(wav), c.target, 0.1);
            EXPECT_LE(peakDbfs(wav), -1 + 1e-6);
            EXPECT_FALSE(run.err.contains("gain limité")) << run.err.toStdString();
        }
    }
}

TEST(Outputs, ClippedSamplesAreToldUnlessNormalized)
{
    QTemporaryDir dir;
    const QString loud = dir.filePath(QStringLiteral("loud.mid"));
    ASSERT_TRUE(writeFile(loud, clippingFile()));
    const QString report = dir.filePath(QStringLiteral("report.jsonl"));
    Outcome run = convert({QStringLiteral("--report"), report, QStringLiteral("-o"), dir.path(), loud});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    std::vector<QJsonObject> lines = reportLines(report);
    ASSERT_EQ(lines.size(), 1u);
    const qint64 clipped = lines[0].value(QStringLiteral("clipped_samples")).toInteger(-1);
    EXPECT_GT(clipped, 0);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("converted"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("%1 échantillon(s) écrêté(s)").arg(clipped).toUtf8()))
        << run.err.toStdString();
    // Samples at full scale, as many as were clipped at least.
    const Wav wav = readWav(dir.filePath(QStringLiteral("loud.wav")));
    const auto full =
        std::count_if(wav.samples.begin(), wav.samples.end(), [](short s) { return s == 32767 || s == -32768; });
    EXPECT_GE(full, clipped);

    // Normalised, the same file clips nowhere and nothing is told.
    QFile::remove(report);
    run = convert({QStringLiteral("--normalize=peak=0"), QStringLiteral("--report"), report, QStringLiteral("-o"),
                   dir.path(), loud});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    lines = reportLines(report);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].value(QStringLiteral("clipped_samples")).toInteger(-1), 0);
    EXPECT_LT(lines[0].value(QStringLiteral("gain_db")).toDouble(), 0);
    EXPECT_FALSE(run.err.contains("écrêté")) << run.err.toStdString();
}

// A stem counts what it clipped, as its mix does: with one channel playing,
// the stem is the mix, to the sample.
TEST(Outputs, ClippedSamplesOfAStemAreTold)
{
    QTemporaryDir dir;
    const QString loud = dir.filePath(QStringLiteral("loud.mid"));
    ASSERT_TRUE(writeFile(loud, clippingFile(1, 1)));
    const QString report = dir.filePath(QStringLiteral("report.jsonl"));
    const Outcome run = convert({QStringLiteral("--stems=channel"), QStringLiteral("--sidecar"),
                                 QStringLiteral("--report"), report, QStringLiteral("-o"), dir.path(), loud});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const std::vector<QJsonObject> lines = reportLines(report);
    ASSERT_EQ(lines.size(), 1u);
    const qint64 clipped = lines[0].value(QStringLiteral("clipped_samples")).toInteger(-1);
    ASSERT_GT(clipped, 0);
    const QJsonArray stems =
        jsonFile(dir.filePath(QStringLiteral("loud.wav.json"))).value(QStringLiteral("stem_files")).toArray();
    ASSERT_EQ(stems.size(), 1);
    EXPECT_EQ(stems[0].toObject().value(QStringLiteral("result")).toString(), QStringLiteral("loud.ch01.wav"));
    EXPECT_EQ(stems[0].toObject().value(QStringLiteral("clipped_samples")).toInteger(-1), clipped);
}

} // namespace
