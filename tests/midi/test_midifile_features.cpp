/*
 * Builds small MIDI files in memory, has readMidiFile parse them and checks the result: lengths,
 * event fields, ports, playback order, tempo map and time signatures. Bytes come from the Track
 * and smf helpers, pass through read(), and the returned MidiFile is compared with values worked
 * out by hand. Two table-driven suites cover file lengths and very large inputs, while the plain
 * tests look into single events. Times are absolute microseconds, and most files use 96 ticks per
 * quarter, so without a tempo event 96 ticks last 500000 µs.
 */
#include "media/midi/midifile.h"

#include "hostilefiles.h"
#include "midifilebuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace miditest;
using media::MidiEvent;
using media::MidiFile;
using media::readMidiFile;

// The result is empty when the reader rejects the bytes, so the tests assert has_value() before
// they dereference it.
std::optional<MidiFile> read(const Bytes &bytes)
{
    return readMidiFile(std::span<const std::uint8_t>(bytes));
}

// Events carry no bytes of their own: an offset and a size select their slice of the payload
// buffer that the whole file shares. The event must therefore come from this same file, or the
// slice is wrong or out of range. The result is a copy, and zero bytes inside it are kept.
std::string payloadOf(const MidiFile &file, const MidiEvent &event)
{
    return std::string(file.payload.begin() + event.payloadOffset,
                       file.payload.begin() + event.payloadOffset + event.payloadSize);
}

// Copies just the characters, without a terminating zero, so a chunk or meta event made from it
// has exactly the string's length.
Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// Many one-tick steps whose exact time is not a whole number of µs: rounding
// each step would drift by a third of a µs per event.
Track manySmallSteps()
{
    Track t;
    // With the 3 ticks per quarter that lengthCases() uses, a step is 166666.67 µs. Rounding each
    // one to 166667 would give 166667000 after 1000 steps, where the right total is 166666667.
    for (int i = 0; i < 1000; ++i)
        t.event(1, {0x90, 0x3C, 0x40});
    // The End of Track shares the last note's tick, so the track stays exactly 1000 ticks long.
    return t.end(0);
}

// The name becomes part of the gtest test name, so it has to be unique in the table and made of
// letters, digits and underscores.
struct LengthCase {
    std::string name;
    Bytes bytes;
    std::int64_t lengthUs;
};

// Each expected length can be worked out from ticks, division and tempo. TempoChangeMidFile: 1000
// × 600000 / 480 = 1250000, plus 7 × 333333 / 480 = 4861.1, gives 1254861. TempoInAnotherTrack: 96
// ticks at the default tempo last 500000, the remaining 288 of the 384 last 3000000.
std::vector<LengthCase> lengthCases()
{
    // In the Smpte rows the division's high byte is the negated frame rate and the low byte the
    // ticks per frame. 0xE728 is 25 × 40 = 1000 ticks a second, so 2500 ticks last 2.5 s. 0xE364
    // stands for 29.97 frames, exactly 30000/1001: 3000 ticks are 30 frames, or 1001000 µs.
    return {
        {"OnlyEndOfTrackAtTickZero", smf(0, 96, {Track().end(0)}), 0},
        {"NoSetTempoMeans120Bpm", smf(0, 96, {Track().event(0, {0x90, 60, 100}).end(192)}), 1'000'000},
        {"TempoChangeMidFile",
         // 1000 ticks at 600000 µs/quarter, then 7 ticks at 333333.
         smf(0, 480, {Track().tempo(0, 600000).event(1000, {0x90, 60, 100}).tempo(0, 333333).end(7)}), 1'254'861},
        {"TimeAccumulatesWithoutRoundingDrift", smf(0, 3, {manySmallSteps()}), 166'666'667},
        {"TempoInAnotherTrackRulesAllTracks",
         smf(1, 96, {Track().event(192, {0x90, 60, 100}).end(192), Track().tempo(96, 1'000'000).end(0)}), 3'500'000},
        {"LaterTrackWinsATempoTieOnOneTick",
         smf(1, 96, {Track().tempo(0, 250000).end(96), Track().tempo(0, 1'000'000).end(0)}), 1'000'000},
        {"Format2SequencesFollowEachOtherWithFreshTempo",
         smf(2, 96, {Track().tempo(0, 250000).end(96), Track().event(0, {0x90, 60, 100}).end(96)}), 750'000},
        {"Format2EmptyTrackAddsNothing", smf(2, 96, {Track(), Track().end(96)}), 500'000},
        {"Smpte25FpsBy40", smf(1, 0xE728, {Track().event(0, {0x90, 60, 1}).end(2500)}), 2'500'000},
        {"Smpte24FpsBy4", smf(0, 0xE804, {Track().end(96)}), 1'000'000},
        {"Smpte30FpsBy120", smf(0, 0xE278, {Track().end(43243)}), 12'011'944},
        {"Smpte2997DropFrameBy100", smf(0, 0xE364, {Track().end(3000)}), 1'001'000},
        {"SmpteIgnoresSetTempo", smf(0, 0xE728, {Track().tempo(0, 250000).end(1000)}), 1'000'000},
        {"RmidWrapperWithOtherChunks",
         rmid(smf(0, 96, {Track().end(96)}), riffChunk("LIST", text("INFOIxyz1")), riffChunk("sfbk", text("x"))),
         500'000},
        {"RmidWithOddSizedChunkBeforeData", rmid(smf(0, 96, {Track().end(48)}), riffChunk("DISP", text("odd")), {}),
         250'000},
        {"UnknownChunkBetweenTracksIsSkipped",
         [] {
             // The header declares two tracks although three chunks follow. The longer track comes
             // after the unknown chunk, so 1000000 is reached only if that chunk is stepped over
             // and not counted as a track; stopping early would give 500000.
             Bytes b = header(1, 2, 96);
             append(b, Track().end(96).chunk());
             append(b, chunk("XFIH", text("vendor data")));
             append(b, Track().end(192).chunk());
             return b;
         }(),
         1'000'000},
        {"LongerHeaderIsSkipped",
         [] {
             // The header is 8 bytes long instead of the usual 6: format 0, one track, 96 ticks,
             // then two extra bytes. The reader has to use the chunk's stated size to find the
             // track, as a fixed 6 would land on 0xAA.
             Bytes b = chunk("MThd", {0, 0, 0, 1, 0, 96, 0xAA, 0xBB});
             append(b, Track().end(96).chunk());
             return b;
         }(),
         500'000},
        {"TrackEndingWithoutEndOfTrackOnAnEventBoundary",
         smf(0, 96, {Track().event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0})}), 500'000},
        {"BytesAfterEndOfTrackAreIgnored", smf(0, 96, {Track().end(96).raw({0x83, 0x00, 0x90})}), 500'000},
        {"DataAfterTheLastDeclaredTrackIsIgnored",
         [] {
             // The three bytes added are too few for another chunk header, so a reader that went
             // on looking after the one declared track would meet a truncated chunk.
             Bytes b = smf(0, 96, {Track().end(96)});
             append(b, {0x00, 0x4D, 0x54});
             return b;
         }(),
         500'000},
        {"FourByteNonMinimalDeltas",
         smf(0, 96, {Track().raw({0x80, 0x80, 0x80, 0x00, 0x90, 60, 100, 0x80, 0x80, 0x80, 0x60, 0xFF, 0x2F, 0x00})}),
         500'000},
        {"LargestDeltaTime", smf(0, 0x7FFF, {Track().end(0x0FFFFFFF)}),
         // 268435455 ticks × 500000 µs / 32767 ticks, to the nearest µs.
         4'096'124'989},
    };
}

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// LengthCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.name;
}

class MidiLength : public testing::TestWithParam<LengthCase> {};

TEST_P(MidiLength, IsTheTimeOfTheLastEvent)
{
    // GetParam() refers to the stored case, which outlives the span that read() makes over its
    // bytes.
    const auto file = read(GetParam().bytes);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->lengthUs, GetParam().lengthUs);
}

// The last argument names each instance after its case, so one can be picked with a gtest filter
// instead of by index.
INSTANTIATE_TEST_SUITE_P(Features, MidiLength, testing::ValuesIn(lengthCases()),
                         [](const auto &info) { return info.param.name; });

// Events given without a status byte take the last channel status: {62, 101} becomes a 0x90, and
// so does {64, 102} although a meta event stands between. {7} then follows 0xC3, which has a
// single data byte, so data2 is expected to be 0.
TEST(MidiEvents, RunningStatusIsResolvedAcrossChannelAndMetaEvents)
{
    const auto file = read(smf(0, 96,
                               {Track()
                                    .event(0, {0x90, 60, 100})
                                    .event(10, {62, 101})
                                    .meta(0, 0x01, text("lyric"))
                                    .event(10, {64, 102})
                                    .event(0, {0xC3, 5})
                                    .event(0, {7})
                                    .end(0)}));
    ASSERT_TRUE(file.has_value());
    const auto &e = file->tracks.at(0).events;
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[1].status, 0x90);
    EXPECT_EQ(e[1].data1, 62);
    EXPECT_EQ(e[1].data2, 101);
    EXPECT_EQ(e[3].status, 0x90);
    EXPECT_EQ(e[3].data1, 64);
    EXPECT_EQ(e[3].data2, 102);
    // The integer division cuts 104166.67 down to 104166, and the added 1 makes it the nearest
    // microsecond, 104167.
    EXPECT_EQ(e[3].timeUs, 20 * 500000 / 96 + 1); // 104166.67 rounds up
    EXPECT_EQ(e[5].status, 0xC3);
    EXPECT_EQ(e[5].data1, 7);
    EXPECT_EQ(e[5].data2, 0);
}

// The payload holds what follows the status and length bytes, including a closing 0xF7 where there
// is one. The second message has none, and the 0xF7 packet after it stays an event of its own
// instead of being joined to it.
TEST(MidiEvents, SysexAndEscapesKeepTheirBytes)
{
    const auto file = read(smf(0, 96,
                               {Track()
                                    .sysex(0, 0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
                                    .sysex(48, 0xF0, {0x43, 0x12})
                                    .sysex(0, 0xF7, {0x00, 0x01, 0xF7})
                                    .event(0, {0x90, 60, 100})
                                    .end(48)}));
    ASSERT_TRUE(file.has_value());
    const auto &e = file->tracks.at(0).events;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].status, 0xF0);
    EXPECT_EQ(payloadOf(*file, e[0]), std::string("\x7E\x7F\x09\x01\xF7"));
    EXPECT_EQ(e[1].timeUs, 250000);
    EXPECT_EQ(e[2].status, 0xF7);
    // The explicit length is needed because the payload starts with a zero byte, at which a plain
    // C string would end.
    EXPECT_EQ(payloadOf(*file, e[2]), std::string("\x00\x01\xF7", 3));
    EXPECT_EQ(e[3].status, 0x90);
    EXPECT_EQ(file->lengthUs, 500000);
}

// A tempo event serves two purposes: it stays in the event list with its bytes and it also sets
// the timing, so the End of Track at tick 96 falls at 400000 µs.
TEST(MidiEvents, MetaEventsKeepTypeAndBytes)
{
    const auto file = read(smf(1, 96,
                               {Track().meta(0, 0x03, text("Title")).tempo(0, 400000).end(96),
                                Track().meta(0, 0x05, text("la")).meta(0, 0x7F, {}).end(0)}));
    ASSERT_TRUE(file.has_value());
    const auto &t0 = file->tracks.at(0).events;
    ASSERT_EQ(t0.size(), 3u);
    EXPECT_EQ(t0[0].status, 0xFF);
    EXPECT_EQ(t0[0].metaType, 0x03);
    EXPECT_EQ(payloadOf(*file, t0[0]), "Title");
    EXPECT_EQ(t0[1].metaType, 0x51);
    // The tempo is stored as three bytes, highest first: 0x061A80 is 400000.
    EXPECT_EQ(payloadOf(*file, t0[1]), std::string("\x06\x1A\x80"));
    EXPECT_EQ(t0[2].metaType, 0x2F);
    EXPECT_EQ(t0[2].payloadSize, 0u);
    EXPECT_EQ(t0[2].timeUs, 400000);
    const auto &t1 = file->tracks.at(1).events;
    ASSERT_EQ(t1.size(), 3u);
    EXPECT_EQ(t1[0].track, 1);
    EXPECT_EQ(payloadOf(*file, t1[0]), "la");
    EXPECT_EQ(t1[1].metaType, 0x7F);
}

// Each channel and system-exclusive event goes to the port its track's last
// MIDI Port event names, or, in a file without any, its last device name
// (names numbered as they first appear), the set-up sent at the moment of a
// track's first port, before it, on that port too; the ports are numbered from 0 in
// that order, those no channel event is sent on left out, and fold onto 16.
TEST(MidiPorts, EachEventGoesToThePortItsTrackNames)
{
    const auto port = [](std::uint8_t number) { return Track().meta(0, 0x21, {number}); };
    const auto device = [](const char *name) { return Track().meta(0, 0x09, text(name)); };
    // Takes the track by value, so it can extend a temporary that already holds port or name
    // events. The note it adds at delta 0 goes to whatever port is in force at the end of that
    // track.
    const auto notes = [](Track t, int count = 1) {
        for (int i = 0; i < count; ++i)
            t.event(0, {0x90, 60, 100});
        return t.end(0);
    };
    // Always writes format 1, in which the tracks run side by side, and declares as many tracks as
    // it is given.
    const auto readTracks = [](const std::vector<Track> &tracks) {
        Bytes bytes = header(1, std::uint16_t(tracks.size()), 96);
        for (const Track &t : tracks)
            append(bytes, t.chunk());
        return read(bytes);
    };
    std::vector<Track> manyPorts;
    // Eighteen ports are two more than the sixteen available, so the folding shows on more than
    // one track.
    for (std::uint8_t n = 0; n < 18; ++n)
        manyPorts.push_back(notes(port(n)));
    // Ports are numbered by rank, not by the number in the file: in "numbers in their order" 3 and
    // 1 become 1 and 0. In "names beside numbers" the second track's name counts for nothing,
    // because the first track has a port number; it stays on port 0, and 1 ranks after it.
    const struct {
        const char *name;
        std::vector<Track> tracks;
        int ports;
        std::vector<std::vector<int>> expected; // per track, the port of each event sent
    } cases[] = {
        {"none", {notes(Track()), notes(Track())}, 1, {{0}, {0}}},
        {"two numbers", {notes(port(0)), notes(port(1))}, 2, {{0}, {1}}},
        {"one number but the first", {notes(port(1)), notes(port(1))}, 1, {{0}, {0}}},
        {"numbers in their order", {notes(port(3)), notes(port(1))}, 2, {{1}, {0}}},
        {"changed within a track", {notes(port(2).event(0, {0x90, 1, 1}).meta(0, 0x21, {0}))}, 2, {{1, 0}}},
        {"the set-up at the moment of the track's first",
         {notes(Track().event(0, {0xC0, 60}).meta(0, 0x21, {5})), notes(port(0))},
         2,
         {{1, 1}, {0}}},
        {"earlier than the track's first",
         {notes(Track().event(0, {0x90, 1, 1}).meta(10, 0x21, {5})), notes(port(0))},
         2,
         {{0, 1}, {0}}},
        {"system exclusive on a port of no channel event",
         {Track().sysex(0, 0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).end(0), notes(port(4)), notes(port(6))},
         2,
         {{0}, {0}, {1}}},
        {"device names as they appear",
         {Track().sysex(0, 0xF0, {0x43, 0xF7}).end(0), notes(device("Port B")), notes(device("Port A")),
          notes(device("Port B"))},
         2,
         {{0}, {0}, {1}, {0}}},
        {"names beside numbers", {notes(device("A").meta(0, 0x21, {1})), notes(device("B"))}, 2, {{1}, {0}}},
        {"beyond sixteen ports", manyPorts, 16, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = readTracks(c.tracks);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->ports, c.ports);
        // Runs over the expected lists, not the tracks, so the case with an empty list has just
        // its port count checked here; its events are looked at after the loop.
        for (std::size_t t = 0; t < c.expected.size(); ++t) {
            std::vector<int> ports;
            // Meta events are left out, since the expected lists cover only channel and
            // system-exclusive events.
            for (const MidiEvent &e : file->tracks[t].events)
                if (e.status != 0xFF)
                    ports.push_back(e.port);
            EXPECT_EQ(ports, c.expected[t]) << "track " << t;
        }
    }
    const auto many = readTracks(manyPorts);
    ASSERT_TRUE(many.has_value());
    // Event 0 of each track is the port event, so index 1 is the note.
    EXPECT_EQ(many->tracks[15].events[1].port, 15);
    EXPECT_EQ(many->tracks[16].events[1].port, 0) << "the 17th folds onto the first";
    EXPECT_EQ(many->tracks[17].events[1].port, 1);

    // Names beyond the 256th share one port, whatever they are.
    std::vector<Track> manyNames;
    // 300 distinct names pass the limit of 256 by 44, so there are several beyond it to compare.
    for (int n = 0; n < 300; ++n)
        manyNames.push_back(notes(device(("Port " + std::to_string(n)).c_str())));
    const auto named = readTracks(manyNames);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->ports, 16);
    // Folding by 16 alone would put name 299 on port 11 and name 256 on port 0, so equal ports
    // show that the two really share one.
    EXPECT_EQ(named->tracks[256].events[1].port, named->tracks[299].events[1].port);
    // Index 255 is the 256th name, the last with a number of its own.
    EXPECT_NE(named->tracks[255].events[1].port, named->tracks[256].events[1].port);
}

// The third track has no events, not even an End of Track, and still counts. The division is kept
// as the raw 16-bit field, not split into frame rate and ticks.
TEST(MidiFileHeader, KeepsFormatDivisionAndTrackCount)
{
    const auto file = read(smf(2, 0xE364, {Track().end(0), Track().end(0), Track()}));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->format, 2);
    EXPECT_EQ(file->division, 0xE364);
    EXPECT_EQ(file->tracks.size(), 3u);
}

// At time 0 track 0's event comes before both of track 1's, and those two keep their stored order,
// so the 0xC0 program change still precedes the note it is meant for.
TEST(MidiPlaybackOrder, SortsByTimeThenTrackThenStoredOrder)
{
    const auto file = read(smf(1, 96,
                               {Track().event(0, {0xB0, 7, 100}).event(48, {0x90, 60, 1}).end(48),
                                Track().event(0, {0xC0, 1}).event(0, {0x90, 61, 1}).event(24, {0x90, 62, 1}).end(0)}));
    ASSERT_TRUE(file.has_value());
    const auto order = file->playbackOrder();
    ASSERT_EQ(order.size(), 7u);
    // Pairs of track and status. The two {1, 0x90} entries look the same here, so data1 tells them
    // apart below.
    const std::vector<std::pair<int, int>> expected = {{0, 0xB0}, {1, 0xC0}, {1, 0x90}, {1, 0x90},
                                                       {1, 0xFF}, {0, 0x90}, {0, 0xFF}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(order[i].track, expected[i].first);
        EXPECT_EQ(order[i].status, expected[i].second);
    }
    EXPECT_EQ(order[2].data1, 61);
    EXPECT_EQ(order[3].data1, 62);
    EXPECT_EQ(order[3].timeUs, 125000);
}

// The second track begins where the first one's End of Track lies, at 500000 µs. Two events share
// that time, and the tie goes to the earlier track.
TEST(MidiPlaybackOrder, Format2TracksPlayOneAfterAnother)
{
    const auto file =
        read(smf(2, 96, {Track().event(0, {0x90, 60, 1}).end(96), Track().event(0, {0x90, 61, 1}).end(96)}));
    ASSERT_TRUE(file.has_value());
    const auto order = file->playbackOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[1].track, 0);
    EXPECT_EQ(order[1].timeUs, 500000);
    EXPECT_EQ(order[2].track, 1);
    EXPECT_EQ(order[2].timeUs, 500000);
    EXPECT_EQ(order[3].timeUs, 1000000);
}

// What the beats are made of: the tempo map and the time signatures, each
// placed in time and in quarter notes from the file's start, wherever the
// file keeps them.
TEST(MidiMeter, TempoMapAndTimeSignaturesArePlacedInTimeAndInQuarters)
{
    // The denominator is stored as a power of two: signature(6, 3) is 6/8.
    const auto signature = [](std::uint8_t numerator, std::uint8_t power) { return Bytes{numerator, power, 24, 8}; };
    struct Tempo {
        std::int64_t us;
        double quarter;
        std::uint32_t usPerQuarter;
    };
    struct Signature {
        double quarter;
        int numerator, denominator;
    };
    // In the second case two quarters at 250000 µs put the next tempo at 500000 µs, and the
    // signature 96 ticks later is at quarter 3. In the time code case 1000 ticks are one second,
    // which is 2 quarters at 120 bpm; the tempo event there has no effect.
    const struct {
        const char *name;
        Bytes file;
        std::vector<Tempo> tempos;
        std::vector<Signature> signatures;
    } cases[] = {
        {"none said", smf(0, 96, {Track().end(96)}), {{0, 0, 500000}}, {}},
        {"in a track of their own, the last of one tick standing",
         smf(1, 96,
             {Track().event(0, {0x90, 60, 1}).end(384),
              Track()
                  .tempo(0, 400000)
                  .tempo(0, 250000)
                  .meta(0, 0x58, signature(3, 2))
                  .tempo(192, 1000000)
                  .meta(96, 0x58, signature(6, 3))
                  .end(0)}),
         {{0, 0, 250000}, {500000, 2, 1000000}},
         {{0, 3, 4}, {3, 6, 8}}},
        {"a signature that cannot be is left out",
         smf(0, 96, {Track().meta(0, 0x58, signature(0, 2)).meta(0, 0x58, signature(4, 8)).end(96)}),
         {{0, 0, 500000}},
         {}},
        {"format 2: each sequence's map after the one before",
         smf(2, 96, {Track().tempo(0, 250000).end(192), Track().meta(0, 0x58, signature(2, 2)).end(96)}),
         {{0, 0, 250000}, {500000, 2, 500000}},
         {{2, 2, 4}}},
        {"time code: quarters at 120 bpm",
         smf(0, std::uint16_t(0xE728), {Track().tempo(0, 250000).meta(1000, 0x58, signature(3, 2)).end(0)}),
         {{0, 0, 500000}},
         {{2, 3, 4}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = read(c.file);
        ASSERT_TRUE(file.has_value());
        // The sizes are asserted, not just expected, because the loop below indexes the file's
        // vector by the table's count.
        ASSERT_EQ(file->tempoMap.size(), c.tempos.size());
        for (std::size_t i = 0; i < c.tempos.size(); ++i) {
            EXPECT_EQ(file->tempoMap[i].timeUs, c.tempos[i].us) << i;
            EXPECT_DOUBLE_EQ(file->tempoMap[i].quarter, c.tempos[i].quarter) << i;
            EXPECT_EQ(file->tempoMap[i].usPerQuarter, c.tempos[i].usPerQuarter) << i;
        }
        ASSERT_EQ(file->timeSignatures.size(), c.signatures.size());
        for (std::size_t i = 0; i < c.signatures.size(); ++i) {
            EXPECT_DOUBLE_EQ(file->timeSignatures[i].quarter, c.signatures[i].quarter) << i;
            EXPECT_EQ(file->timeSignatures[i].numerator, c.signatures[i].numerator) << i;
            EXPECT_EQ(file->timeSignatures[i].denominator, c.signatures[i].denominator) << i;
        }
    }
}

// Round(ticks × µs per quarter / division).
std::int64_t roundedUs(std::int64_t ticks, std::int64_t usPerQuarter, std::int64_t division)
{
    // Adding the division to the doubled product before dividing by twice the division rounds to
    // nearest for values that are not negative: 20 ticks at 500000 and 96 give 20000096 / 192 =
    // 104167. The 128-bit type is needed because the longest case reaches about 2.7 × 10^20,
    // beyond 64 bits.
    return std::int64_t((__int128(ticks) * usPerQuarter * 2 + division) / (2 * division));
}

// The bytes are a function, not a buffer, so the megabytes are built when a case runs and not
// while the tests are being registered.
struct HostileCase {
    std::string name;
    std::function<Bytes()> bytes;
    std::size_t events;
    std::int64_t lengthUs;
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

// Megabytes of what makes a reader slow are read in full. Reading is linear in
// the size (bench_midifile measures it); a reader that is not takes minutes
// here and runs into the test's time limit.
class HostileMidi : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileMidi, IsReadInFull)
{
    const auto file = read(GetParam().bytes());
    ASSERT_TRUE(file.has_value());
    std::size_t events = 0;
    // End of Track events are counted too, which is why the expected totals are one above the
    // round numbers.
    for (const auto &track : file->tracks)
        events += track.events.size();
    EXPECT_EQ(events, GetParam().events);
    EXPECT_EQ(file->lengthUs, GetParam().lengthUs);
}

// In the last case a reader that walked the whole tempo map afresh for each track would take about
// 65535 × 200000, or 13 billion, steps. 65535 is also the largest track count the header's 16-bit
// field can hold.
INSTANTIATE_TEST_SUITE_P(Shapes, HostileMidi,
                         testing::Values(HostileCase{"TwoMillionTinyEvents", [] { return tinyEvents(2'000'000); },
                                                     2'000'001, roundedUs(1'999'999, 500000, 96)},
                                         HostileCase{"AMillionLongestDeltas", [] { return hugeDeltas(1'000'000); },
                                                     1'000'001, roundedUs(999'999LL * 0x0FFFFFFF, 500000, 0x7FFF)},
                                         // Tempos of 400000 and 600000 µs in turn: 500000 on average.
                                         HostileCase{"AllTracksAcrossALongTempoMap",
                                                     [] { return manyTracks(65535, 200'000); }, 200'001 + 65534,
                                                     roundedUs(200'000, 500000, 96)}),
                         [](const auto &info) { return info.param.name; });

} // namespace
