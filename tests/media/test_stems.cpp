// Stems beside a result, from one synthesiser pass: their sum, their names,
// the silent ones, and what a failure or a stop leaves.
#include "mediatestkit.h"

#include "media/render/resultrenderer.h"
#include "media/render/resultwriters.h"
#include "media/synth/stemlayout.h"
#include "media/synth/synthfactory.h"
#include "media/wav/levelmeter.h"
#include "media/wav/resultwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace mediatest;
using media::ResultRenderer;
using media::StemMode;

namespace {

std::vector<std::uint8_t> trackName(const char *utf8)
{
    const std::size_t size = std::strlen(utf8);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(3 + size);
    bytes.push_back(0xFF);
    bytes.push_back(0x03);
    bytes.push_back(std::uint8_t(size));
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(std::uint8_t(utf8[i]));
    return bytes;
}

// Tracks that share MIDI channels, after a GM reset: two melodic tracks on
// channel 1 (the program set by the first only), two drum tracks on channel
// 10, a track whose note is held at volume zero on channel 5, and a first
// track that only sets a controller of channel 6. At 500 ticks a quarter note, a tick is a
// millisecond.
bool writeSharedChannels(const QString &path)
{
    return writeMidiTracks(
        path,
        {
            {{0, trackName("Chef d'orchestre")}, {0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, {0, {0xB5, 7, 100}}},
            {{0, trackName("Piano \xc3\xa9")}, {0, {0xC0, 33}}, {0, {0x90, 60, 100}}, {400, {0x80, 60, 0}}},
            {{0, trackName("Basse/Gauche")}, {100, {0x90, 40, 110}}, {500, {0x80, 40, 0}}},
            {{0, trackName("Batterie")}, {0, {0x99, 36, 100}}, {200, {0x99, 38, 100}}, {300, {0x89, 36, 0}}},
            {{0, trackName("Cymbales")}, {300, {0x99, 49, 120}}, {600, {0x89, 49, 0}}},
            {{0, trackName("Muet")}, {0, {0xB4, 7, 0}}, {0, {0xB4, 11, 0}}, {0, {0x94, 60, 100}}, {300, {0x84, 60, 0}}},
        });
}

constexpr media::WavFormat floatStereo{2, 32, 44100, media::Container::Wav};
constexpr media::WavFormat pcm16Stereo{2, 16, 44100, media::Container::Wav};

// Renders the jobs on one worker and returns their reports, in job order.
std::vector<ResultRenderer::Report> render(const std::vector<ResultRenderer::Job> &jobs,
                                           ResultRenderer::TimeLimit limit = {})
{
    media::SynthFactory factory(media::SoundFontSearch{smallSoundFont, {smallSoundFont}}, 44100);
    factory.waitUntilSettled();
    ResultRenderer renderer(factory, jobs, 1, limit);
    return reportsOf(renderer, jobs.size());
}

ResultRenderer::Job job(const QString &source, const QString &result, const media::WavFormat &format, StemMode stems)
{
    ResultRenderer::Job j;
    j.source = source;
    j.result = result;
    j.format = format;
    j.stems = stems;
    return j;
}

class Stems : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(writeSharedChannels(path("mix.mid"))); }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST(StemNames, SafeCharactersAndPlaceBesideTheResult)
{
    const struct {
        QByteArray name;
        const char *safe;
    } names[] = {
        {"Piano", "Piano"},
        {"Piano \xc3\xa9l\xc3\xa9gant", "Piano_elegant"}, // UTF-8: accents taken off
        {"Cor anglais \xe9t\xe9", "Cor_anglais_ete"}, // Latin-1, as older files have it
        {"../../etc/passwd", "etc_passwd"},
        {"  Voix (alto) #2  ", "Voix_alto_2"},
        {"basse-1_droite", "basse-1_droite"},
        {"\xe2\x99\xab\xe2\x99\xab", ""}, // nothing left
        {"", ""},
        {QByteArray("a\0b", 3), "a_b"},
        {QByteArray(80, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}, // 32 at most
        {"abcdefghijklmnopqrstuvwxyz01234 5678", "abcdefghijklmnopqrstuvwxyz01234"}, // no "_" left at the end
    };
    for (const auto &n : names)
        EXPECT_EQ(media::safeName(n.name), QString::fromLatin1(n.safe)) << n.name.toStdString();

    const struct {
        const char *result;
        const char *label;
        const char *stem;
    } paths[] = {
        {"/m/chanson.wav", "ch01", "/m/chanson.ch01.wav"},
        {"/m/chanson.flac", "tr03-Piano", "/m/chanson.tr03-Piano.flac"},
        {"/m.d/chanson", "ch16", "/m.d/chanson.ch16"},
        {"/m/a.b.ogg", "ch02", "/m/a.b.ch02.ogg"},
    };
    for (const auto &p : paths)
        EXPECT_EQ(media::stemPath(QString::fromLatin1(p.result), QString::fromLatin1(p.label)),
                  QString::fromLatin1(p.stem));
}

// The stems read back add up to the mix: in float within 1e-6 a sample; in 16
// bits within half a step per stem (each one rounded on its own), and half a
// step for the mix. Normalised, they share the mix's gain: the loudest of
// them reaches the peak asked for, none clips, and the sum still holds.
TEST_F(Stems, AddUpToTheMix)
{
    const struct {
        StemMode mode;
        media::WavFormat format;
        double tolerance; // per stem and for the mix, in full scale
        media::Normalization normalization = {};
    } cases[] = {
        {StemMode::Channel, floatStereo, 0},
        {StemMode::Track, floatStereo, 0},
        {StemMode::Channel, pcm16Stereo, 0.5 / 32768},
        {StemMode::Track, pcm16Stereo, 0.5 / 32768},
        // Mixed down and resampled, each stem on its own.
        {StemMode::Track, media::WavFormat{1, 16, 22050, media::Container::Wav}, 0.5 / 32768},
        {StemMode::Track, floatStereo, 0, {media::Normalization::Kind::Peak, -1}},
        {StemMode::Channel, pcm16Stereo, 0.5 / 32768, {media::Normalization::Kind::Peak, -6}},
        {StemMode::Track, pcm16Stereo, 0.5 / 32768, {media::Normalization::Kind::Loudness, -16}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(media::stemModeName(c.mode).toStdString() + " " + std::to_string(c.format.bitsPerSample));
        const QString result = path(QStringLiteral("mix.wav"));
        ResultRenderer::Job normalized = job(path("mix.mid"), result, c.format, c.mode);
        normalized.normalization = c.normalization;
        const auto reports = render({normalized});
        ASSERT_EQ(reports[0].outcome, ResultRenderer::Outcome::Saved);
        const Wav mix = readWav(result);
        ASSERT_TRUE(mix.ok);
        std::vector<double> sum(mix.floats.size(), 0.0);
        double loudestOfAll = 0; // of the mix and the stems
        for (float sample : mix.floats)
            loudestOfAll = std::max(loudestOfAll, double(std::abs(sample)));
        int written = 0;
        for (const media::StemRecord &stem : reports[0].record.stems) {
            if (!stem.written)
                continue;
            ++written;
            const Wav wav = readWav(stem.result);
            ASSERT_EQ(wav.floats.size(), mix.floats.size()) << stem.result.toStdString();
            for (std::size_t i = 0; i < sum.size(); ++i) {
                sum[i] += wav.floats[i];
                loudestOfAll = std::max(loudestOfAll, double(std::abs(wav.floats[i])));
            }
        }
        ASSERT_GE(written, 2);
        const double allowed = c.tolerance > 0 ? c.tolerance * double(reports[0].record.stems.size() + 1) : 1e-6;
        double worst = 0;
        double loudest = 0;
        for (std::size_t i = 0; i < sum.size(); ++i) {
            worst = std::max(worst, std::abs(sum[i] - double(mix.floats[i])));
            loudest = std::max(loudest, std::abs(double(mix.floats[i])));
        }
        EXPECT_LE(worst, allowed);
        EXPECT_GT(loudest, 0.01); // the sum of something
        if (c.normalization.kind == media::Normalization::Kind::Peak) {
            ASSERT_TRUE(reports[0].record.normalization);
            EXPECT_NE(reports[0].record.normalization->gainDb, 0.0);
            EXPECT_NEAR(media::toDbfs(loudestOfAll), c.normalization.target, 0.01);
        }
        if (c.normalization.kind == media::Normalization::Kind::Loudness) {
            media::LevelMeter meter(mix.channels, mix.rate);
            meter.add(mix.floats.data(), mix.floats.size() / std::size_t(mix.channels));
            ASSERT_TRUE(meter.loudness());
            ASSERT_TRUE(reports[0].record.normalization);
            if (!reports[0].record.normalization->limited)
                EXPECT_NEAR(*meter.loudness(), c.normalization.target, 0.1);
            else
                EXPECT_NEAR(media::toDbfs(loudestOfAll), media::defaultPeakTarget, 0.01);
        }
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        ASSERT_TRUE(writeSharedChannels(path("mix.mid")));
    }
}

// By channel, tracks that share a channel make one stem; by track they are
// apart, each with the program and controllers of its channel, drums on
// every channel that plays the 10th. The silent stem (a note held at volume
// zero) is not written, nor is the channel that strikes no note.
TEST_F(Stems, OneFilePerChannelOrPerTrack)
{
    using Program = media::Synthesizer::Program;
    const Program bass{0, 33, {}};
    const Program drums{128, 0, {}};
    const struct {
        StemMode mode;
        std::vector<std::pair<const char *, std::vector<Program>>> written; // label, programs
        std::vector<const char *> silent;
    } cases[] = {
        {StemMode::Channel, {{"ch01", {bass}}, {"ch10", {drums}}}, {"ch05"}},
        {StemMode::Track,
         {{"tr02-Piano_e", {bass}},
          {"tr03-Basse_Gauche", {bass}},
          {"tr04-Batterie", {drums}},
          {"tr05-Cymbales", {drums}}},
         {"tr06-Muet"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(media::stemModeName(c.mode).toStdString());
        QTemporaryDir out;
        const QString result = QDir(out.path()).filePath(QStringLiteral("mix.wav"));
        // A stem left by an earlier run under the silent one's name goes.
        const QString old = media::stemPath(result, QString::fromLatin1(c.silent[0]));
        ASSERT_TRUE(writeWav(old, 2, 16, 44100, 10));
        const auto reports = render({job(path("mix.mid"), result, pcm16Stereo, c.mode)});
        ASSERT_EQ(reports[0].outcome, ResultRenderer::Outcome::Saved);

        QStringList expected{QStringLiteral("mix.wav")};
        for (const auto &[label, programs] : c.written)
            expected.append(QStringLiteral("mix.%1.wav").arg(QString::fromLatin1(label)));
        QStringList found = entries(out.path());
        expected.sort();
        found.sort();
        EXPECT_EQ(found, expected);

        ASSERT_TRUE(reports[0].record.measures);
        ASSERT_EQ(reports[0].record.stems.size(), c.written.size() + c.silent.size());
        for (const media::StemRecord &stem : reports[0].record.stems) {
            const auto w = std::find_if(c.written.begin(), c.written.end(),
                                        [&](const auto &e) { return stem.label == QString::fromLatin1(e.first); });
            if (w == c.written.end()) {
                EXPECT_FALSE(stem.written) << stem.label.toStdString();
                continue;
            }
            EXPECT_TRUE(stem.written) << stem.label.toStdString();
            EXPECT_EQ(stem.programs, w->second) << stem.label.toStdString();
            EXPECT_FALSE(stem.programs.empty() || stem.programs[0].preset.empty());
            EXPECT_EQ(stem.frames, reports[0].record.measures->frames);
        }
    }
}

// Two tracks on one channel are rendered apart: each stem holds its own note
// only, from its own start.
TEST_F(Stems, TracksOnOneChannelStayApart)
{
    const QString result = path(QStringLiteral("mix.wav"));
    const auto reports = render({job(path("mix.mid"), result, pcm16Stereo, StemMode::Track)});
    ASSERT_EQ(reports[0].outcome, ResultRenderer::Outcome::Saved);
    const Wav piano = readWav(media::stemPath(result, QStringLiteral("tr02-Piano_e")));
    const Wav bass = readWav(media::stemPath(result, QStringLiteral("tr03-Basse_Gauche")));
    ASSERT_TRUE(piano.ok && bass.ok);
    EXPECT_LT(firstSound(piano), 441 + 64); // at 0 ms, within FluidSynth's step
    EXPECT_GE(firstSound(bass), 4410 - 64); // at 100 ms
}

// The mix of the stems is the ordinary result within the rounding of the
// effects' sums: every message reached the channels that play it.
TEST_F(Stems, MixIsTheOrdinaryResult)
{
    for (StemMode mode : {StemMode::Channel, StemMode::Track}) {
        SCOPED_TRACE(media::stemModeName(mode).toStdString());
        const auto reports = render({job(path("mix.mid"), path("plain.wav"), floatStereo, StemMode::None),
                                     job(path("mix.mid"), path("mix.wav"), floatStereo, mode)});
        ASSERT_EQ(reports[0].outcome, ResultRenderer::Outcome::Saved);
        ASSERT_EQ(reports[1].outcome, ResultRenderer::Outcome::Saved);
        const Wav plain = readWav(path("plain.wav"));
        const Wav mix = readWav(path("mix.wav"));
        ASSERT_EQ(plain.floats.size(), mix.floats.size());
        double worst = 0;
        for (std::size_t i = 0; i < plain.floats.size(); ++i)
            worst = std::max(worst, double(std::abs(plain.floats[i] - mix.floats[i])));
        EXPECT_LT(worst, 1e-5);
    }
}

// A stem that cannot be written (its name too long where the mix's is not)
// fails the job and leaves nothing: no mix, no other stem, no temporary file.
TEST_F(Stems, FailedStemLeavesNoFile)
{
    QTemporaryDir out;
    const QString result = QDir(out.path()).filePath(QString(251, u'n') + QStringLiteral(".wav"));
    const auto reports = render({job(path("mix.mid"), result, pcm16Stereo, StemMode::Channel)});
    EXPECT_EQ(reports[0].outcome, ResultRenderer::Outcome::NotWritten);
    EXPECT_EQ(reports[0].error, std::make_error_code(std::errc::filename_too_long));
    EXPECT_EQ(entries(out.path()), QStringList());
}

namespace {

// A clock that moves on by a millisecond each time it is read.
class TickingClock final : public media::Clock {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::milliseconds(++m_reads); }

private:
    mutable std::atomic<std::int64_t> m_reads{0};
};

} // namespace

// Stopped during its render, a job with stems leaves no file at all.
TEST_F(Stems, StoppedJobLeavesNoFile)
{
    QTemporaryDir out;
    const TickingClock clock;
    ResultRenderer::TimeLimit limit;
    limit.perJob = std::chrono::milliseconds(40);
    limit.clock = &clock;
    const auto reports = render(
        {job(path("mix.mid"), QDir(out.path()).filePath(QStringLiteral("mix.wav")), pcm16Stereo, StemMode::Track)},
        limit);
    EXPECT_EQ(reports[0].outcome, ResultRenderer::Outcome::TimedOut);
    EXPECT_EQ(entries(out.path()), QStringList());
}

// A real file whose eight sequences all play on one channel: by track, eight
// stems that add up to the mix.
TEST(StemsOfARealFile, AddUpToTheMix)
{
    QTemporaryDir out;
    const QString result = QDir(out.path()).filePath(QStringLiteral("format2.wav"));
    const auto reports =
        render({job(QStringLiteral(MIDIWAV_MIDI_DIR "/MIDIOkFormat2.mid"), result, floatStereo, StemMode::Track)});
    ASSERT_EQ(reports[0].outcome, ResultRenderer::Outcome::Saved);
    const Wav mix = readWav(result);
    std::vector<double> sum(mix.floats.size(), 0.0);
    int written = 0;
    for (const media::StemRecord &stem : reports[0].record.stems) {
        if (!stem.written)
            continue;
        ++written;
        const Wav wav = readWav(stem.result);
        ASSERT_EQ(wav.floats.size(), sum.size());
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += wav.floats[i];
    }
    EXPECT_EQ(written, 8);
    double worst = 0;
    for (std::size_t i = 0; i < sum.size(); ++i)
        worst = std::max(worst, std::abs(sum[i] - double(mix.floats[i])));
    EXPECT_LE(worst, 1e-6);
}

// By track, a file needs a synthesiser channel per track that shares a
// channel, beyond the 16: more than FluidSynth's groups, it is refused
// before anything is written.
// By channel, each port takes 16 synthesiser channels: 8 ports fill them,
// a note on the last channel of a 9th is one too many.
TEST(StemsOfTooManyPorts, AreRefusedWithoutAFile)
{
    QTemporaryDir out;
    const QString source = QDir(out.path()).filePath(QStringLiteral("ports.mid"));
    const auto write = [&source](int ports) {
        std::vector<std::vector<Message>> tracks;
        for (int port = 0; port < ports; ++port)
            tracks.push_back(
                {{0, {0xFF, 0x21, 0x01, std::uint8_t(port)}}, {0, {0x9F, 60, 100}}, {1000, {0x8F, 60, 0}}});
        return writeMidiTracks(source, tracks);
    };
    ASSERT_TRUE(write(media::Synthesizer::maxGroups / 16 + 1));
    const QString result = QDir(out.path()).filePath(QStringLiteral("ports.wav"));
    EXPECT_EQ(render({job(source, result, pcm16Stereo, StemMode::Channel)})[0].outcome,
              ResultRenderer::Outcome::TooManyStems);
    EXPECT_EQ(entries(out.path()), QStringList{QStringLiteral("ports.mid")});

    ASSERT_TRUE(write(media::Synthesizer::maxGroups / 16));
    const auto reports = render({job(source, result, pcm16Stereo, StemMode::Channel)});
    EXPECT_EQ(reports[0].outcome, ResultRenderer::Outcome::Saved);
    ASSERT_EQ(reports[0].record.stems.size(), 8u);
    EXPECT_EQ(reports[0].record.stems.back().label, QStringLiteral("p8ch16"));
}

TEST(StemsOfTooManyTracks, AreRefusedWithoutAFile)
{
    QTemporaryDir out;
    const QString source = QDir(out.path()).filePath(QStringLiteral("crowd.mid"));
    // The first track keeps channel 1's own number; the others take 16 on.
    const int tracks = media::Synthesizer::maxGroups - 16 + 2;
    std::vector<std::vector<Message>> crowd(std::size_t(tracks),
                                            std::vector<Message>{{0, {0x90, 60, 100}}, {1000, {0x80, 60, 0}}});
    ASSERT_TRUE(writeMidiTracks(source, crowd));
    const QString result = QDir(out.path()).filePath(QStringLiteral("crowd.wav"));
    const auto reports = render({job(source, result, pcm16Stereo, StemMode::Track)});
    EXPECT_EQ(reports[0].outcome, ResultRenderer::Outcome::TooManyStems);
    EXPECT_EQ(entries(out.path()), QStringList{QStringLiteral("crowd.mid")});

    crowd.pop_back(); // as many as there are groups
    ASSERT_TRUE(writeMidiTracks(source, crowd));
    const std::optional<media::MidiSequence> sequence = media::MidiSequence::read(source, 44100);
    ASSERT_TRUE(sequence);
    const std::optional<media::StemLayout> layout = media::StemLayout::of(*sequence, StemMode::Track);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->groups(), media::Synthesizer::maxGroups);
    EXPECT_EQ(layout->stems().size(), std::size_t(tracks - 1));
}

// A result kept in memory, rendered from the source's bytes, is the file's:
// its mix and stems quantised give the samples the files hold, and it
// measures what they measure, normalised or not, mixed down and resampled.
TEST_F(Stems, KeptInMemoryTheyAreTheFilesSamples)
{
    const struct {
        StemMode mode;
        media::WavFormat format;
        media::Normalization normalization = {};
    } cases[] = {
        {StemMode::None, pcm16Stereo},
        {StemMode::Track, pcm16Stereo},
        {StemMode::Channel,
         media::WavFormat{1, 16, 22050, media::Container::Wav},
         {media::Normalization::Kind::Peak, -3}},
        {StemMode::Channel,
         media::WavFormat{2, 24, 48000, media::Container::Wav},
         {media::Normalization::Kind::Loudness, -16}},
    };
    QFile midi(path("mix.mid"));
    ASSERT_TRUE(midi.open(QIODevice::ReadOnly));
    const QByteArray read = midi.readAll();
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read.begin(), read.end());
    for (const auto &c : cases) {
        SCOPED_TRACE(media::stemModeName(c.mode).toStdString() + " " + std::to_string(c.format.sampleRate));
        ResultRenderer::Job written = job(path("mix.mid"), path("mix.wav"), c.format, c.mode);
        written.normalization = c.normalization;
        ResultRenderer::Job kept = written;
        kept.source = QString();
        kept.bytes = bytes;
        kept.memory = std::make_shared<media::RenderedAudio>();
        const auto reports = render({written, kept});
        ASSERT_EQ(reports[0].outcome, ResultRenderer::Outcome::Saved);
        ASSERT_EQ(reports[1].outcome, ResultRenderer::Outcome::Saved);
        const media::ResultRecord &file = reports[0].record;
        const media::ResultRecord &memory = reports[1].record;
        EXPECT_EQ(memory.sourceSha256, file.sourceSha256);
        EXPECT_EQ(memory.measures->frames, file.measures->frames);
        EXPECT_EQ(memory.measures->peakDbfs, file.measures->peakDbfs);
        EXPECT_EQ(memory.measures->clippedSamples, file.measures->clippedSamples);
        EXPECT_EQ(memory.normalization.has_value(), c.normalization.kind != media::Normalization::Kind::None);
        if (memory.normalization)
            EXPECT_EQ(memory.normalization->gainDb, file.normalization->gainDb);
        // Each of the mix and its stems, quantised as its file is.
        std::vector<std::pair<const std::vector<float> *, QString>> pairs = {{&kept.memory->mix, path("mix.wav")}};
        ASSERT_EQ(memory.stems.size(), file.stems.size());
        ASSERT_EQ(kept.memory->stems.size(), file.stems.size());
        for (std::size_t k = 0; k < file.stems.size(); ++k) {
            EXPECT_EQ(memory.stems[k].label, file.stems[k].label);
            EXPECT_EQ(memory.stems[k].written, file.stems[k].written);
            EXPECT_EQ(memory.stems[k].result, file.stems[k].result);
            if (file.stems[k].written)
                pairs.emplace_back(&kept.memory->stems[k], file.stems[k].result);
        }
        for (const auto &[samples, result] : pairs) {
            SCOPED_TRACE(result.toStdString());
            QFile wav(result);
            ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
            const QByteArray whole = wav.readAll();
            std::vector<char> quantised;
            ASSERT_TRUE(media::quantisedSamples(samples->data(), samples->size() / std::size_t(c.format.channels),
                                                c.format, quantised));
            ASSERT_EQ(quantised.size(),
                      std::size_t(file.measures->frames) * std::size_t(c.format.channels)
                          * std::size_t(c.format.bitsPerSample / 8));
            // The data chunk ends the file libsndfile writes.
            ASSERT_GT(std::size_t(whole.size()), quantised.size());
            EXPECT_TRUE(std::equal(quantised.begin(), quantised.end(), whole.end() - qsizetype(quantised.size())));
        }
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        ASSERT_TRUE(writeSharedChannels(path("mix.mid")));
    }
}

// 32-bit integers at full scale: clipped at either end, rounded to nearest.
TEST(FullScaleInt32, ClipsAndRounds)
{
    const float samples[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -2.0f, 0x1p-31f * 3};
    std::vector<char> bytes;
    ASSERT_TRUE(media::fullScaleInt32(samples, std::size(samples), 1, bytes));
    ASSERT_EQ(bytes.size(), sizeof(samples));
    std::vector<std::int32_t> values(std::size(samples));
    std::memcpy(values.data(), bytes.data(), bytes.size());
    const std::vector<std::int32_t> expected = {0, 1 << 30, -(1 << 30), INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 3};
    EXPECT_EQ(values, expected);
}
