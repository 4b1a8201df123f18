// Variations heard in the results: the transposition on the melodic stems
// and not on the drums', the stems brought to one loudness.
#include "mediatestkit.h"

#include "media/render/resultrenderer.h"
#include "media/synth/synthfactory.h"
#include "media/wav/levelmeter.h"
#include "tests/midi/soundfontbuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace mediatest;
using media::ResultRenderer;
using media::StemMode;

namespace {

constexpr media::WavFormat floatStereo{2, 32, 44100, media::Container::Wav};

class VariationRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Looped sines whose root key is 69: a melodic one at 441 Hz, a drum
        // kit an octave up, so that a key heard tells the key played.
        ASSERT_TRUE(write(path("melodic.sf2"), miditest::tinySoundFont(0, 0, 100, 12000)));
        ASSERT_TRUE(write(path("drums.sf2"), miditest::tinySoundFont(128, 0, 50, 12000)));
        // A second of channel 1's key 69, loud, with all the reverb and
        // chorus it can send, channel 10's key 69, quiet, and channel 3's at
        // volume zero.
        ASSERT_TRUE(writeMidi(path("song.mid"),
                              {{0, {0xB9, 7, 40}},
                               {0, {0xB0, 91, 127}},
                               {0, {0xB0, 93, 127}},
                               {0, {0xB2, 7, 0}},
                               {0, {0x90, 69, 120}},
                               {0, {0x99, 69, 120}},
                               {0, {0x92, 69, 120}},
                               {1000, {0x80, 69, 0}},
                               {1000, {0x89, 69, 0}},
                               {1000, {0x82, 69, 0}}}));
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    static bool write(const QString &path, const miditest::Bytes &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly)
            && file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
    }
    // With the sine SoundFonts stacked, or else `soundFont`.
    ResultRenderer::Report render(ResultRenderer::Job job, StemMode stems = StemMode::Channel,
                                  const QString &soundFont = {})
    {
        const media::SoundFontSearch sines{
            path("melodic.sf2"), {}, true, media::SoundFontChooser::Variable, {path("drums.sf2")}};
        media::SynthFactory factory(soundFont.isEmpty() ? sines : media::SoundFontSearch{soundFont, {soundFont}},
                                    44100);
        EXPECT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded);
        job.source = path("song.mid");
        job.result = path("song.wav");
        job.format = floatStereo;
        job.stems = stems;
        ResultRenderer renderer(factory, std::vector<ResultRenderer::Job>{job}, 1);
        return reportsOf(renderer, 1).front();
    }
    QTemporaryDir dir;
};

// The key whose frequency (441 Hz at key 69, `octaves` up) is loudest in the
// left channel from 0.2 s to 0.8 s, by Goertzel's filter at each key.
int keyHeard(const Wav &wav, int octaves)
{
    int loudestKey = -1;
    double loudest = 0;
    for (int key = 24; key < 120; ++key) {
        const double frequency = 441.0 * std::pow(2.0, octaves + (key - 69) / 12.0);
        const double coefficient = 2 * std::cos(2 * M_PI * frequency / wav.rate);
        double s1 = 0, s2 = 0;
        for (std::int64_t i = wav.rate / 5; i < wav.rate * 4 / 5; ++i) {
            const double s0 = wav.floats[std::size_t(i * wav.channels)] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > loudest) {
            loudest = power;
            loudestKey = key;
        }
    }
    return loudestKey;
}

double loudnessOf(const Wav &wav)
{
    media::LevelMeter meter(wav.channels, wav.rate);
    meter.add(wav.floats.data(), wav.floats.size() / std::size_t(wav.channels));
    return meter.loudness().value_or(-999);
}

} // namespace

TEST_F(VariationRender, TranspositionMovesTheMelodyAndNotTheDrums)
{
    const Wav plainDrums = [&] {
        EXPECT_EQ(render({}).outcome, ResultRenderer::Outcome::Saved);
        EXPECT_EQ(keyHeard(readWav(path("song.ch01.wav")), 0), 69);
        return readWav(path("song.ch10.wav"));
    }();
    EXPECT_EQ(keyHeard(plainDrums, 1), 69);
    for (int semitones : {-7, 5, 12}) {
        ResultRenderer::Job job;
        job.variation.transpose = semitones;
        ASSERT_EQ(render(job).outcome, ResultRenderer::Outcome::Saved);
        EXPECT_EQ(keyHeard(readWav(path("song.ch01.wav")), 0), 69 + semitones);
        const Wav drums = readWav(path("song.ch10.wav"));
        EXPECT_EQ(drums.floats, plainDrums.floats) << semitones;
    }
}

// The channels the transposition leaves alone are those the program plays
// drums on: heard on the second channel's stem, the drum kit (an octave up)
// at the key struck, or the melody moved.
TEST_F(VariationRender, DrumsAsFluidSynthPlaysThem)
{
    // F0, the length, the bytes and F7, as a file stores them.
    const auto sysex = [](std::vector<std::uint8_t> bytes) {
        bytes.push_back(0xF7);
        bytes.insert(bytes.begin(), {0xF0, std::uint8_t(bytes.size())});
        return bytes;
    };
    const Message gsReset{0, sysex({0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41})};
    const Message xgOn{0, sysex({0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00})};
    // The second channel's part for rhythm, for the device `device`.
    const auto rhythmPart = [&](std::uint8_t device) {
        return Message{0, sysex({0x41, device, 0x42, 0x12, 0x40, 0x12, 0x15, 0x01, 0x18})};
    };
    const struct {
        const char *name;
        std::vector<Message> before;
        bool drums;
    } cases[] = {
        {"nothing", {}, false},
        {"a GS rhythm part outside a GS file", {rhythmPart(0x00)}, false},
        {"a GS rhythm part", {gsReset, rhythmPart(0x10)}, true},
        {"a GS rhythm part for device 0", {gsReset, rhythmPart(0x00)}, true},
        {"XG on, a bank of drums", {xgOn, {0, {0xB1, 0, 127}}}, true},
        {"a bank of drums in GS", {gsReset, {0, {0xB1, 0, 127}}}, false},
    };
    for (const auto &c : cases) {
        std::vector<Message> messages = c.before;
        messages.push_back({0, {0xC1, 0}});
        messages.push_back({0, {0x91, 69, 120}});
        messages.push_back({1000, {0x81, 69, 0}});
        ASSERT_TRUE(writeMidi(path("song.mid"), messages));
        ResultRenderer::Job job;
        job.variation.transpose = 5;
        ASSERT_EQ(render(job).outcome, ResultRenderer::Outcome::Saved) << c.name;
        const Wav stem = readWav(path("song.ch02.wav"));
        EXPECT_EQ(keyHeard(stem, c.drums ? 1 : 0), c.drums ? 69 : 74) << c.name;
    }

    // Two ports: the first one's 10th part made melodic, the second's 10th
    // channel drums as every port's is.
    const auto tenth = [](std::uint8_t port) {
        return std::vector<Message>{
            {0, {0xFF, 0x21, 0x01, port}}, {0, {0xC9, 0}}, {0, {0x99, 69, 120}}, {1000, {0x89, 69, 0}}};
    };
    std::vector<Message> first = tenth(0);
    first.insert(first.begin() + 1, {gsReset, {0, sysex({0x41, 0x10, 0x42, 0x12, 0x40, 0x10, 0x15, 0x00, 0x1B})}});
    ASSERT_TRUE(writeMidiTracks(path("song.mid"), {first, tenth(1)}));
    ResultRenderer::Job job;
    job.variation.transpose = 5;
    ASSERT_EQ(render(job).outcome, ResultRenderer::Outcome::Saved);
    EXPECT_EQ(keyHeard(readWav(path("song.ch10.wav")), 0), 74) << "the first port's, melodic";
    EXPECT_EQ(keyHeard(readWav(path("song.p2ch10.wav")), 1), 69) << "the second port's drums";
}

// The notes' labels give each key as played: the melody's moved, its
// note-off ending it where it sounds; the drums' as struck; a note moved off
// the keyboard none.
TEST_F(VariationRender, LabelsTellTheKeysPlayed)
{
    ASSERT_TRUE(writeMidi(path("song.mid"),
                          {{0, {0x90, 69, 120}},
                           {0, {0x90, 125, 120}},
                           {0, {0x99, 69, 120}},
                           {1000, {0x80, 69, 0}},
                           {1000, {0x80, 125, 0}},
                           {1000, {0x89, 69, 0}}}));
    ResultRenderer::Job job;
    job.notes = true;
    job.variation.transpose = 5;
    const ResultRenderer::Report report = render(job, StemMode::None);
    ASSERT_EQ(report.outcome, ResultRenderer::Outcome::Saved);
    std::vector<std::pair<int, int>> played; // channel, pitch
    for (const media::NoteLabel &note : report.labels.notes) {
        played.emplace_back(note.channel, note.pitch);
        EXPECT_EQ(note.drum, note.channel == 10);
        // Ended by its own note-off, a second on, not by the end of the file.
        EXPECT_NEAR(double(note.offset - note.onset) / 44100, 1, 0.01) << note.pitch;
    }
    EXPECT_EQ(played, (std::vector<std::pair<int, int>>{{1, 74}, {10, 69}}));
}

// Each stem measured back at the loudness asked, whatever it was rendered at;
// the silent one left silent; the mix their sum; --normalize one gain after.
TEST_F(VariationRender, StemsBroughtToOneLoudness)
{
    const struct {
        double target;
        media::Normalization normalization;
    } cases[] = {{-30, {}}, {-20, {}}, {-30, {media::Normalization::Kind::Peak, -3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        ResultRenderer::Job job;
        job.stemLoudness = c.target;
        job.normalization = c.normalization;
        const ResultRenderer::Report report = render(job);
        ASSERT_EQ(report.outcome, ResultRenderer::Outcome::Saved);
        // Channels 1, 3 and 10, in that order.
        ASSERT_EQ(report.record.stems.size(), 3u);
        const media::StemRecord &melodyStem = report.record.stems[0];
        const media::StemRecord &drumStem = report.record.stems[2];
        // At volume zero, too quiet to measure: kept as it sounds, far below
        // any step of 16 bits.
        EXPECT_EQ(report.record.stems[1].loudnessGainDb, 0.0);
        EXPECT_LT(report.record.stems[1].peakDbfs, -90);
        const Wav melody = readWav(path("song.ch01.wav"));
        const Wav drums = readWav(path("song.ch10.wav"));
        const Wav mix = readWav(path("song.wav"));
        const double gain =
            c.normalization.kind == media::Normalization::Kind::None ? 0 : report.record.normalization->gainDb;
        EXPECT_NEAR(loudnessOf(melody), c.target + gain, 0.05);
        EXPECT_NEAR(loudnessOf(drums), c.target + gain, 0.05);
        ASSERT_TRUE(melodyStem.loudnessGainDb && drumStem.loudnessGainDb);
        // The drums were rendered far quieter: they were brought up further.
        EXPECT_GT(*drumStem.loudnessGainDb, *melodyStem.loudnessGainDb + 6);
        std::vector<double> sum(mix.floats.size(), 0.0);
        for (const media::StemRecord &stem : report.record.stems) {
            const Wav wav = readWav(stem.result);
            ASSERT_EQ(wav.floats.size(), sum.size());
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += wav.floats[i];
        }
        double worst = 0, peak = 0;
        for (std::size_t i = 0; i < mix.floats.size(); ++i) {
            worst = std::max(worst, std::abs(sum[i] - mix.floats[i]));
            peak = std::max(peak, double(std::abs(mix.floats[i])));
        }
        EXPECT_LE(worst, 1e-6);
        if (c.normalization.kind == media::Normalization::Kind::Peak) {
            EXPECT_NEAR(media::toDbfs(peak), -3, 0.01);
        }
    }
}

// After the notes end, what rings on is the reverb's (a General MIDI
// SoundFont's, which sends to it): gone with the reverb off, louder at a
// higher level than FluidSynth's own 0.9.
TEST_F(VariationRender, ReverbLevelOrOff)
{
    const auto ringing = [&](media::EffectLevel reverb, media::EffectLevel chorus, StemMode stems = StemMode::None,
                             double fromSeconds = 1.05) {
        ResultRenderer::Job job;
        job.variation.reverb = reverb;
        job.variation.chorus = chorus;
        EXPECT_EQ(render(job, stems, smallSoundFont).outcome, ResultRenderer::Outcome::Saved);
        const Wav mix = readWav(path("song.wav"));
        // From 50 ms after the notes' end to the end of the tail.
        double energy = 0;
        for (std::size_t i = std::size_t(mix.rate * fromSeconds) * 2; i < mix.floats.size(); ++i)
            energy += double(mix.floats[i]) * mix.floats[i];
        return energy;
    };
    using Kind = media::EffectLevel::Kind;
    const double off = ringing({Kind::Off, 0}, {});
    // What the reverb adds to the notes' own release, at each level.
    const auto reverb = [&](double at, StemMode stems = StemMode::None) {
        return ringing({Kind::Level, at}, {}, stems) - off;
    };
    // Within the rounding of the reverb's own parameters.
    EXPECT_NEAR(reverb(0), 0, off * 1e-6);
    EXPECT_NEAR(reverb(0.9), ringing({}, {}) - off, off * 1e-6); // FluidSynth's own level
    const double quiet = reverb(0.3);
    const double full = reverb(1);
    EXPECT_GT(quiet, 0);
    EXPECT_GT(reverb(0.9), quiet);
    EXPECT_GT(full, reverb(0.9));
    // Set on every group alike when the channels are rendered apart.
    EXPECT_NEAR(reverb(1, StemMode::Channel), full, full * 1e-4);
    // The chorus, heard while the note sounds.
    const double chorusOff = ringing({Kind::Off, 0}, {Kind::Off, 0}, StemMode::None, 0);
    EXPECT_GT(ringing({Kind::Off, 0}, {Kind::Level, 1}, StemMode::None, 0), chorusOff * 1.01);
    EXPECT_NE(ringing({Kind::Off, 0}, {}, StemMode::None, 0), chorusOff);
}
