// A file whose channel messages resume their running status after a meta
// event, on several tracks, as sequencers write them although the file format
// says a meta event cancels it: a player that keeps to the rule plays nothing.
// The program gives it the length mido gives it, and plays its notes.
#include "commandlinekit.h"
#include "media/synth/midisequence.h"
#include "tests/midi/midifilebuilder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace commandlinetest;

// A track on `channel` with `program` whose only sounding notes come by
// running status after a meta event: the status byte is written once, by a
// silent note-on (velocity 0), before the meta event.
miditest::Track runningStatusTrack(std::uint8_t channel, std::uint8_t program, std::uint8_t key, std::uint32_t start,
                                   std::uint32_t endDelta)
{
    using miditest::Track;
    const auto text = [](const char *words) {
        return miditest::Bytes(words, words + std::char_traits<char>::length(words));
    };
    Track track;
    track.meta(0, 0x03, text("voix"));
    track.event(0, {std::uint8_t(0xC0 | channel), program});
    track.event(start, {std::uint8_t(0x90 | channel), key, 0});
    track.meta(0, 0x01, text("couplet"));
    track.event(0, {key, 100}); // running status, after the meta event
    track.meta(240, 0x06, text("marque")); // a marker in the middle of the note
    track.event(240, {key, 0});
    track.meta(0, 0x05, text("la"));
    track.event(0, {std::uint8_t(key + 4), 90});
    track.event(480, {std::uint8_t(key + 4), 0});
    return track.end(endDelta);
}

miditest::Bytes runningStatusFile()
{
    using miditest::Track;
    Track conductor;
    conductor.tempo(0, 500'000).tempo(960, 400'000).end(0);
    return miditest::smf(1, 480,
                         {conductor, runningStatusTrack(0, 0, 60, 0, 0), runningStatusTrack(1, 24, 67, 480, 240),
                          runningStatusTrack(9, 0, 38, 960, 120)});
}

// The file's length in seconds as mido reads it.
double midoLength(const QString &path)
{
    Launch launch;
    launch.command = QStringLiteral("/usr/bin/python3");
    launch.arguments = {"-c", "import sys, mido; print(repr(mido.MidiFile(sys.argv[1]).length))", path};
    const Outcome r = run(launch);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    bool ok = false;
    const double seconds = r.outText().trimmed().toDouble(&ok);
    EXPECT_TRUE(ok) << r.out.toStdString();
    return ok ? seconds : -1;
}

class RunningStatus : public Folders {};

TEST_F(RunningStatus, AfterAMetaEventPlaysTheFileMidoReads)
{
    const QString source = in("reprise.mid");
    ASSERT_TRUE(writeFile(source, runningStatusFile()));
    const double length = midoLength(source);
    ASSERT_NEAR(length, 1.9, 1e-9); // 960 ticks at 120 bpm, 1080 at 150

    // The window's reading of it: its length to the millisecond.
    const auto sequence = media::MidiSequence::read(source, 44'100);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->lengthMs, std::llround(length * 1000));
    EXPECT_TRUE(sequence->playsNotes(sequence->lengthFrames));

    const Outcome r = convert({"--stems=channel", "--sidecar", "--format=s1644", "-o", out(), source});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject sidecar = jsonFile(out("reprise.wav.json"));
    // The length and the half second after it, to the frame.
    EXPECT_NEAR(sidecar.value("seconds").toDouble() - 0.5, length, 1.5 / 44'100);
    const QJsonArray stems = sidecar.value("stem_files").toArray();
    const struct {
        int channel;
        int bank;
        int program;
    } expected[] = {{1, 0, 0}, {2, 0, 24}, {10, 128, 0}};
    ASSERT_EQ(stems.size(), std::size(expected));
    for (qsizetype i = 0; i < stems.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject stem = stems[i].toObject();
        EXPECT_EQ(stem.value("channel").toInt(), expected[i].channel);
        const QJsonArray programs = stem.value("programs").toArray();
        ASSERT_EQ(programs.size(), 1);
        EXPECT_EQ(programs.first().toObject().value("bank").toInt(), expected[i].bank);
        EXPECT_EQ(programs.first().toObject().value("program").toInt(), expected[i].program);
        EXPECT_GT(stem.value("peak_dbfs").toDouble(), -40.0);
        EXPECT_FALSE(stem.value("silent").toBool());
    }
}

} // namespace
