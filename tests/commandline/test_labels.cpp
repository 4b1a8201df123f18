// The labels --notes and --beats write beside a result, read back as a user
// reads them: the notes' onsets where the audio rises out of silence, the
// sidecar naming the files. (What --resume does with them is in
// test_resume.cpp's table; the pedal's cases in tests/media/render.)
#include "commandlinekit.h"
#include "tests/midi/soundfontbuilder.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ranges>

namespace {

using namespace commandlinetest;

// The engine's rate and FluidSynth's step there.
constexpr int engineRate = 44100;
constexpr int step = 64;

// Short notes of a looped sine at irregular times, under 50 tempo changes at
// irregular times too, every note out of the silence the one before left:
// where each starts can be found in the audio.
miditest::Bytes percussiveFile()
{
    std::uint32_t seed = 31;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    // (tick, bytes) in playing order, tempo changes with a tick of their own.
    std::multimap<std::uint32_t, miditest::Bytes> events;
    constexpr std::uint32_t noteTicks = 30;
    std::uint32_t tick = 120;
    for (int note = 0; note < 80; ++note) {
        const auto key = std::uint8_t(57 + next(24));
        events.insert({tick, {0x90, key, 100}});
        events.insert({tick + noteTicks, {0x80, key, 0}});
        tick += 240 + next(960);
    }
    const std::uint32_t last = tick;
    for (int change = 0; change < 50; ++change) {
        const std::uint32_t usPerQuarter = 300000 + next(600000);
        events.insert({1 + next(last),
                       {0xFF, 0x51, 3, std::uint8_t(usPerQuarter >> 16), std::uint8_t(usPerQuarter >> 8),
                        std::uint8_t(usPerQuarter)}});
    }
    miditest::Track track;
    // No reverb nor chorus: each note ends in silence.
    track.event(0, {0xB0, 91, 0}).event(0, {0xB0, 93, 0});
    std::uint32_t at = 0;
    for (const auto &[when, bytes] : events) {
        track.raw(miditest::vlq(when - at)).raw(bytes);
        at = when;
    }
    track.end(480);
    return miditest::smf(0, 480, {track});
}

// A CSV file of this program's, by rows of fields; its fields are not quoted.
std::vector<QStringList> csvRows(const QString &path)
{
    std::vector<QStringList> rows;
    for (const QByteArray &line : bytesOf(path).split('\n'))
        if (!line.isEmpty())
            rows.push_back(QString::fromUtf8(line).split(u','));
    return rows;
}

// A CSV file's lines, each after a space.
std::string linesOf(const QString &path)
{
    QStringList lines;
    for (const QStringList &row : csvRows(path))
        lines << row.join(u',');
    return lines.join(u' ').toStdString();
}

// Where the sound rises out of silence: the first frame whose magnitude
// reaches `threshold` after 1000 frames below it, on the left.
std::vector<std::int64_t> onsetsIn(const mediatest::Wav &wav, int threshold = 16)
{
    std::vector<std::int64_t> onsets;
    std::int64_t quiet = 1000;
    for (std::int64_t frame = 0; frame < wav.frames; ++frame) {
        if (std::abs(int(wav.samples[std::size_t(frame * wav.channels)])) < threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= 1000)
            onsets.push_back(frame);
        quiet = 0;
    }
    return onsets;
}

class Labels : public Folders {};

// Each onset of the audio lies within one of FluidSynth's 64-frame steps of
// the onset_frame the notes file gives it, at the engine's rate and
// resampled, with stems too (FluidSynth renders them another way); at the
// engine's rate none is heard before it. (Frames of the MIDI file alone,
// before FluidSynth's step, are up to 63 frames earlier.)
TEST_F(Labels, EveryOnsetOfTheAudioLiesWithinOneStepOfItsOnsetFrame)
{
    const QString source = in("percussive.mid");
    ASSERT_TRUE(writeFile(source, percussiveFile()));
    ASSERT_TRUE(writeFile(in("sine.sf2"), miditest::tinySoundFont(0, 0)));
    const struct {
        const char *name;
        QStringList options;
        int rate;
    } cases[] = {
        {"44.1 kHz", {}, engineRate},
        {"16 kHz", {"--rate=16000"}, 16000},
        {"44.1 kHz by stems", {"--stems=channel"}, engineRate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        const Outcome r = convert(c.options + QStringList{"--notes", "-s", in("sine.sf2"), "-o", out(), source});
        ASSERT_EQ(r.status, 0) << r.errText().toStdString();
        const std::vector<QStringList> rows = csvRows(out("percussive.wav.notes.csv"));
        ASSERT_FALSE(rows.empty());
        const QStringList header = rows.front();
        const qsizetype onsetColumn = header.indexOf("onset_frame");
        ASSERT_GE(onsetColumn, 0);
        const std::vector<std::int64_t> heard = onsetsIn(wavAt(out("percussive.wav")));
        ASSERT_EQ(heard.size(), rows.size() - 1);
        // One step of the engine's, at the result's rate.
        const double block = double(step) * c.rate / engineRate;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const std::int64_t labelled = rows[i][onsetColumn].toLongLong();
            EXPECT_NEAR(rows[i][header.indexOf("onset")].toDouble(), double(labelled) / c.rate, 1e-6);
            const double error = double(heard[i - 1] - labelled);
            EXPECT_LT(std::abs(error), block) << "note " << i << " heard at " << heard[i - 1];
            // Not resampled, nothing sounds before the step the note starts on.
            if (c.rate == engineRate)
                EXPECT_GE(error, 0) << "note " << i << " heard at " << heard[i - 1];
        }
    }
}

// The largest magnitude on the left over frames [from, to).
int peakIn(const mediatest::Wav &wav, std::int64_t from, std::int64_t to)
{
    int peak = 0;
    for (std::int64_t frame = from; frame < to && frame < wav.frames; ++frame)
        peak = std::max(peak, std::abs(int(wav.samples[std::size_t(frame * wav.channels)])));
    return peak;
}

// What FluidSynth does with a key struck again while the pedal holds its
// note, heard: both ring, in phase, twice as loud as one, until the pedal's
// release, and the labels say so.
TEST_F(Labels, AKeyStruckAgainUnderThePedalRingsBesideTheNoteItHolds)
{
    // Time code of 1000 ticks a second, a tick a millisecond. The key is
    // struck again at the step of frame 16000, a whole number of the sine's
    // 100-frame periods after the first.
    miditest::Track track;
    track.event(0, {0xB0, 91, 0}).event(0, {0xB0, 93, 0}).event(0, {0xB0, 64, 127}).event(0, {0x90, 69, 100});
    track.event(200, {0x80, 69, 0}).event(162, {0x90, 69, 100}).event(138, {0x80, 69, 0});
    track.event(500, {0xB0, 64, 0}).end(500);
    const QString source = in("pedal.mid");
    ASSERT_TRUE(writeFile(source, miditest::smf(0, 0xE728, {track})));
    ASSERT_TRUE(writeFile(in("sine.sf2"), miditest::tinySoundFont(0, 0)));
    const Outcome r = convert({"--notes", "-s", in("sine.sf2"), "-o", out(), source});
    ASSERT_EQ(r.status, 0) << r.errText().toStdString();

    std::vector<QStringList> notes = csvRows(out("pedal.wav.notes.csv"));
    ASSERT_EQ(notes.size(), 3u);
    const auto frames = [&](std::size_t row) { return notes[row].mid(3, 3).join(u',').toStdString(); };
    EXPECT_EQ(frames(1), "0,8832,44160"); // off at 200 ms, the pedal up at 1 s
    EXPECT_EQ(frames(2), "16000,22080,44160");

    const mediatest::Wav wav = wavAt(out("pedal.wav"));
    const int one = peakIn(wav, 4000, 8000);
    ASSERT_GT(one, 300);
    EXPECT_GT(peakIn(wav, 18000, 40000), 1.9 * one);
    EXPECT_LT(peakIn(wav, 18000, 40000), 2.1 * one);
    EXPECT_EQ(peakIn(wav, 44160 + 2000, wav.frames), 0);
}

// Beside a result and its stems: its notes, each with the stem that played
// it, and its beats through the result's end, both named in the sidecar and
// not on standard output, which names the sounds written.
TEST_F(Labels, TheSidecarNamesTheLabelsFilesAndEachNoteItsStem)
{
    const QString source = in("a.mid");
    ASSERT_TRUE(writeFile(source, duoFile()));
    const Outcome r = convert({"--notes", "--beats", "--sidecar", "--stems=channel", "-o", out(), source});
    ASSERT_EQ(r.status, 0) << r.errText().toStdString();
    EXPECT_EQ(r.outText(), out("a.ch01.wav") + "\n" + out("a.ch10.wav") + "\n" + out("a.wav") + "\n");
    const QJsonObject sidecar = jsonFile(out("a.wav.json"));
    EXPECT_EQ(sidecar.value("notes_file").toString(), "a.wav.notes.csv");
    EXPECT_EQ(sidecar.value("beats_file").toString(), "a.wav.beats.csv");

    // The melody from the file's start to its note-off at 0.5 s, applied at
    // FluidSynth's next step (22080); the drums, never let go, to the file's
    // end at 1.75 s; the closed hi-hat struck at 0.25 s (frame 11025), heard
    // from the step after.
    std::vector<QStringList> notes = csvRows(out("a.wav.notes.csv"));
    ASSERT_EQ(notes.size(), 4u);
    const qsizetype preset = notes[0].indexOf("preset");
    for (QStringList &row : notes | std::views::drop(1)) {
        EXPECT_FALSE(row[preset].isEmpty());
        row[preset] = "*";
    }
    EXPECT_EQ(notes[0].join(u','),
              "onset,offset,pedal_offset,onset_frame,offset_frame,pedal_offset_frame,pitch,"
              "velocity,channel,track,program,bank,preset,drum,stem");
    EXPECT_EQ(notes[1].join(u',').toStdString(),
              "0.000000,0.500680,0.500680,0,22080,22080,67,100,1,1,40,0,*,0,a.ch01.wav");
    EXPECT_EQ(notes[2].join(u',').toStdString(),
              "0.000000,1.750000,1.750000,0,77175,77175,38,110,10,2,0,128,*,1,a.ch10.wav");
    EXPECT_EQ(notes[3].join(u',').toStdString(),
              "0.251066,1.750000,1.750000,11072,77175,77175,42,90,10,2,0,128,*,1,a.ch10.wav");

    // 120 bpm and 4/4, no tempo nor signature said, past the file's end and
    // up to the result's, half a second later at 2.25 s.
    EXPECT_EQ(linesOf(out("a.wav.beats.csv")),
              "time,frame,bar,beat,numerator,denominator,bpm 0.000000,0,1,1,4,4,120 "
              "0.500000,22050,1,2,4,4,120 1.000000,44100,1,3,4,4,120 "
              "1.500000,66150,1,4,4,4,120 2.000000,88200,2,1,4,4,120");
}

// Played a quarter faster, the beats come as often and at the tempo played,
// and the notes at their times so played, through the shorter result.
TEST_F(Labels, TheBeatsAndTheNotesFollowTheTempoPlayed)
{
    const QString source = in("a.mid");
    ASSERT_TRUE(writeFile(source, duoFile()));
    const Outcome r = convert({"--notes", "--beats", "--tempo=1.25", "-o", out(), source});
    ASSERT_EQ(r.status, 0) << r.errText().toStdString();
    // The file ends at 1.4 s, the result half a second later.
    EXPECT_EQ(linesOf(out("a.wav.beats.csv")),
              "time,frame,bar,beat,numerator,denominator,bpm 0.000000,0,1,1,4,4,150 "
              "0.400000,17640,1,2,4,4,150 0.800000,35280,1,3,4,4,150 "
              "1.200000,52920,1,4,4,4,150 1.600000,70560,2,1,4,4,150");
    const std::vector<QStringList> notes = csvRows(out("a.wav.notes.csv"));
    ASSERT_EQ(notes.size(), 4u);
    // The hi-hat struck at 0.2 s (frame 8820), heard from the step after.
    EXPECT_EQ(notes[3][3].toStdString(), "8832");
}

} // namespace
