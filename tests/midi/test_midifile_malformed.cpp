/*
 * Feeds damaged, cut and extreme MIDI files to media::readMidiFile and checks that each is refused
 * or read with the expected length. A table joins defects built in memory with files from two
 * folders, and one parameterised test runs every row; another test checks that the folders hold no
 * file the table lacks. Further tests cut a valid file at every byte, try lengths near the 64-bit
 * limit, compare hostile files with the fuzzer's seeds, and read by path from a temporary folder.
 */
#include "media/midi/midifile.h"

#include "hostilelengths.h"
#include "midifilebuilder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>

namespace {

using namespace miditest;
using media::readMidiFile;

namespace fs = std::filesystem;

// Damaged files written by others, and the inputs that once made the reader
// crash or dawdle, kept by the project.
const fs::path kSharedDamaged = fs::u8path(MIDIWAV_MIDI_DIR) / "malformed";
const fs::path kOwnDamaged = fs::u8path(MIDIWAV_DAMAGED_DIR);

// What reading a damaged file must give: no value, or a file of this exact length.
struct Outcome {
    bool accepted = false;
    // Compared only when the file is accepted; a refused file gives no length.
    std::int64_t lengthUs = 0;
};
constexpr Outcome Refused{};
constexpr Outcome Accepted(std::int64_t lengthUs)
{
    return {true, lengthUs};
}

struct DamagedCase {
    std::string name;
    // A function, so that a file from disk is opened only when its own row runs. A file that
    // cannot be read then fails one test, and building the table touches no disk.
    std::function<Bytes()> bytes;
    Outcome expected;
};

Bytes fileBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // Without the throw, a missing file would give no bytes. The reader refuses an empty file, so
    // a row expecting Refused would pass with nothing tested.
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Header and chunk length are right for whatever body is given, which leaves the body as the only
// defect.
Bytes withTrackBody(const Bytes &body)
{
    Bytes b = header(0, 1, 96);
    append(b, chunk("MTrk", body));
    return b;
}

// Tempo 0xFFFFFF, one tick per quarter, and the longest deltas: every event adds
// 2^52 µs, so about two thousand of them pass any time a 64-bit count can hold.
Bytes endlessTime()
{
    Track t;
    t.tempo(0, 0xFFFFFF);
    // 2^63 / 2^52 is 2048, so 2100 events are enough to pass the limit.
    for (int i = 0; i < 2100; ++i)
        t.event(0x0FFFFFFF, {0x90, 60, 1});
    t.end(0);
    return smf(0, 1, {t});
}

// Built byte by byte: each shows one defect.
std::vector<std::pair<std::string, Bytes>> builtCases()
{
    // A sound track, put after the broken headers so that the header alone can be the cause of the
    // refusal.
    const Bytes goodTrack = Track().event(0, {0x90, 60, 100}).end(96).chunk();
    return {
        {"EmptyFile", {}},
        {"TextGarbage", Bytes{'N', 'o', 't', ' ', 'a', ' ', 'M', 'I', 'D', 'I', ' ', 'f', 'i', 'l', 'e'}},
        {"HeaderOnlyNoTrackChunk", header(0, 1, 96)},
        {"HeaderCutShort", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1}},
        {"HeaderIdWrong",
         [&] {
             Bytes b = chunk("MThx", {0, 0, 0, 1, 0, 96});
             append(b, goodTrack);
             return b;
         }()},
        {"HeaderLengthBelowSix",
         [&] {
             Bytes b = chunk("MThd", {0, 0, 0, 1});
             append(b, goodTrack);
             return b;
         }()},
        {"HeaderLengthSwallowsTrackHeader",
         [&] {
             // 22 is the 6 bytes of header fields plus the 16 of goodTrack: 8 of chunk header and
             // 8 of events. The declared header thus runs to the end of the file and leaves no
             // track.
             Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 22, 0, 0, 0, 1, 0, 96};
             append(b, goodTrack);
             return b;
         }()},
        {"FormatThree",
         [&] {
             Bytes b = header(3, 1, 96);
             append(b, goodTrack);
             return b;
         }()},
        {"NoTracksDeclared",
         [&] {
             Bytes b = header(1, 0, 96);
             append(b, goodTrack);
             return b;
         }()},
        {"DivisionZero",
         [&] {
             // Ticks are divided by this value to get a time, so zero has no meaning.
             Bytes b = header(0, 1, 0);
             append(b, goodTrack);
             return b;
         }()},
        {"SmpteSixteenFramesPerSecond",
         [&] {
             // The high byte 0xF0 is -16, and SMPTE knows only 24, 25, 29.97 and 30 frames per
             // second.
             Bytes b = header(0, 1, 0xF050);
             append(b, goodTrack);
             return b;
         }()},
        {"SmpteZeroTicksPerFrame",
         [&] {
             // 25 frames of 0 ticks make 0 ticks a second, again nothing to divide by.
             Bytes b = header(0, 1, 0xE700);
             append(b, goodTrack);
             return b;
         }()},
        {"FewerTracksThanDeclared",
         [&] {
             Bytes b = header(1, 2, 96);
             append(b, goodTrack);
             return b;
         }()},
        {"TrackIdMisspelt",
         [&] {
             // Chunk ids are case-sensitive. Even skipped as an unknown chunk, this one leaves the
             // single declared track missing.
             Bytes b = header(0, 1, 96);
             append(b, chunk("mTrk", Track().end(0).body()));
             return b;
         }()},
        {"TrackLengthPastEndOfFile",
         [&] {
             Bytes b = header(0, 1, 96);
             append(b, Bytes{'M', 'T', 'r', 'k'});
             append(b, be32(16777275));
             append(b, Track().end(0).body());
             return b;
         }()},
        {"TrackCutOneByteShort",
         [&] {
             // The last byte is the zero length of End of Track; without it the chunk's declared
             // length passes the end of the file by one.
             Bytes b = smf(0, 96, {Track().event(0, {0x90, 60, 100}).end(96)});
             b.pop_back();
             return b;
         }()},
        {"UnknownChunkPastEndOfFile",
         [&] {
             Bytes b = header(1, 2, 96);
             append(b, goodTrack);
             // Declares 256 bytes and brings two.
             append(b, Bytes{'J', 'u', 'n', 'k', 0, 0, 1, 0, 1, 2});
             return b;
         }()},
        {"BinaryGarbageWhereAChunkBelongs",
         [&] {
             Bytes b = header(1, 2, 96);
             append(b, goodTrack);
             // Eight bytes with the shape of an empty chunk. Skipping them would lead to the
             // second track and a complete file, so the refusal has to come from the id, unlike a
             // chunk with a readable unknown id such as XFIH.
             append(b, Bytes{0x00, 0x90, 0x3C, 0x40, 0, 0, 0, 0});
             append(b, goodTrack);
             return b;
         }()},
        {"NoteCutByEndOfChunk", withTrackBody({0x00, 0x90, 0x3C})},
        {"DeltaWithoutEvent", withTrackBody({0x00, 0x90, 0x3C, 0x40, 0x60})},
        {"DeltaCutInsideVlq", withTrackBody({0x00, 0x90, 0x3C, 0x40, 0x81})},
        {"DeltaLongerThanFourBytes", withTrackBody({0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00})},
        {"DataByteWithoutRunningStatus", withTrackBody({0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00})},
        {"StatusByteWhereDataBelongs", withTrackBody({0x00, 0x90, 0x3C, 0x80, 0x00, 0xFF, 0x2F, 0x00})},
        {"SystemCommonMessageInTrack", withTrackBody({0x00, 0xF2, 0x00, 0x10, 0x00, 0xFF, 0x2F, 0x00})},
        {"RealTimeMessageInTrack", withTrackBody({0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00})},
        {"MetaLengthPastChunk", withTrackBody({0x00, 0xFF, 0x01, 0x10, 'a', 'b', 0x00, 0xFF, 0x2F, 0x00})},
        {"MetaTypeMissing", withTrackBody({0x00, 0xFF})},
        {"SysexLengthPastChunk", withTrackBody({0x00, 0xF0, 0x05, 0x7E, 0xF7})},
        {"EscapeLengthVlqTooLong", withTrackBody({0x00, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"EndOfTrackCutInsideItsLength", withTrackBody({0x00, 0xFF, 0x2F})},
        {"RmidWithoutDataChunk",
         [] {
             Bytes b{'R', 'I', 'F', 'F'};
             const Bytes body = riffChunk("LIST", {'I', 'N', 'F', 'O'});
             // A RIFF size counts the four bytes of the form type as well as the chunks after it.
             append(b, le32(std::uint32_t(4 + body.size())));
             append(b, {'R', 'M', 'I', 'D'});
             append(b, body);
             return b;
         }()},
        {"RmidDataChunkPastEnd",
         [] {
             Bytes b = rmid(smf(0, 96, {Track().end(96)}), {}, {});
             // Only the content shrinks: the sizes written before it still count the four bytes
             // taken off.
             b.resize(b.size() - 4);
             return b;
         }()},
        {"RmidDataNotAnSmf", rmid({'h', 'e', 'l', 'l', 'o', '!'}, {}, {})},
        {"TimeBeyondAnyRepresentableLength", endlessTime()},
    };
}

// Every damaged file with its one expected outcome; any other fails.
std::vector<DamagedCase> damagedCases()
{
    std::vector<DamagedCase> cases;
    // builtCases() returns a temporary that is gone after the loop, so each lambda keeps its own
    // copy of the bytes.
    for (auto &[name, bytes] : builtCases())
        cases.push_back({name, [bytes] { return bytes; }, Refused});
    // The lambda keeps the bare pointer, so file must be a string literal. The prefix is the one
    // NamesEveryDamagedFile puts before the names it finds in this folder.
    const auto shared = [&](const char *file, Outcome expected) {
        cases.push_back(
            {std::string("shared/") + file, [file] { return fileBytes(kSharedDamaged / fs::u8path(file)); }, expected});
    };
    shared("MIDIBadHeaderChunk.mid", Refused);
    shared("MIDIBadHeaderFormat.mid", Refused);
    shared("MIDIBadHeaderLength.mid", Refused);
    shared("MIDIBadHeaderSMTPE.mid", Refused);
    shared("MIDIBadHeaderTracksNum.mid", Refused);
    shared("MIDIBadTrackHdr.mid", Refused);
    shared("MIDIBadTrackLength.mid", Refused);
    shared("PiDamaged.mid", Refused);
    // Its empty track and tracks without End of Track are whole; every event is at time 0.
    shared("SysExTest.mid", Accepted(0));
    shared("jzz_1_bad_vlq.mid", Refused);
    // 128 bytes of MacBinary before the header: not a MIDI file as it stands.
    shared("jzz_2_macbinary.mid", Refused);
    shared("jzz_6_truncated.mid", Refused);
    shared("jzz_7_bad_track.mid", Refused);
    shared("jzz_8_vlq_past_end.mid", Refused);
    // The stray byte follows the last declared track, which is not looked past.
    shared("test-corrupt-file-extra-byte.mid", Accepted(4'000'000));
    shared("test-corrupt-file-missing-byte.mid", Refused);
    shared("test-empty-file.mid", Refused);
    shared("test-illegal-message-all.mid", Refused);
    shared("test-non-midi-track.mid", Accepted(4'000'000));
    shared("test-not-a-midi-file.mid", Refused);
    shared("test-running-status-metaevent.mid", Accepted(4'000'000));
    shared("test-running-status-sysex.mid", Accepted(4'000'000));
    shared("test-vlq-4-byte.mid", Accepted(4'000'000));
    shared("èmpty.mid", Refused);
    const auto own = [&](const char *file, Outcome expected) {
        cases.push_back(
            {std::string("own/") + file, [file] { return fileBytes(kOwnDamaged / fs::u8path(file)); }, expected});
    };
    own("fuzz-track-id-garbage-after-tempo-track.mid", Refused);
    own("fuzz-garbage-chunk-after-two-tracks.mid", Refused);
    own("fuzz-tempo-bytes-as-chunk-id.mid", Refused);
    // 309'691 s is about 86 hours: a great length alone is no reason to refuse a file.
    own("fuzz-tempo-map-of-86-hours.mid", Accepted(309'691'431'986));
    own("fuzz-mutated-format1-a.mid", Accepted(279'760'372));
    own("fuzz-mutated-format1-b.mid", Accepted(278'254'929));
    own("fuzz-mutated-format1-cut-track.mid", Refused);
    own("fuzz-mutated-tempo-changes.mid", Accepted(31'382'185));
    own("fuzz-mutated-format0-ten-minutes.mid", Accepted(602'036'425));
    return cases;
}

void PrintTo(const DamagedCase &c, std::ostream *os)
{
    *os << c.name;
}

// GoogleTest takes only letters, digits and underscores: "own/a-b.mid" becomes "own_a_b_mid".
// Names that differ only in the replaced characters would collide, and duplicates are rejected.
// The loop variable is unsigned because isalnum is undefined for negative values, which the bytes
// of "è" can be.
std::string testName(const std::string &name)
{
    std::string out;
    for (const unsigned char c : name)
        out += std::isalnum(c) ? char(c) : '_';
    return out;
}

class DamagedMidi : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedMidi, HasItsExpectedOutcome)
{
    const Bytes bytes = GetParam().bytes();
    const Outcome expected = GetParam().expected;
    const auto file = readMidiFile(std::span<const std::uint8_t>(bytes));
    ASSERT_EQ(file.has_value(), expected.accepted);
    if (file) {
        EXPECT_EQ(file->lengthUs, expected.lengthUs);
    }
}

INSTANTIATE_TEST_SUITE_P(All, DamagedMidi, testing::ValuesIn(damagedCases()),
                         [](const auto &info) { return testName(info.param.name); });

// A damaged file added to either folder needs its row in the table.
TEST(DamagedMidiTable, NamesEveryDamagedFile)
{
    // Checks one direction only, from folder to table. A row whose file is gone fails in its own
    // test, where fileBytes throws.
    std::set<std::string> inTable;
    for (const DamagedCase &c : damagedCases())
        inTable.insert(c.name);
    int files = 0;
    for (const auto &[prefix, dir] : {std::pair{"shared/", kSharedDamaged}, std::pair{"own/", kOwnDamaged}}) {
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (const auto &entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name == "INDEX.tsv" || name == "README.md")
                continue;
            ++files;
            EXPECT_TRUE(inTable.count(prefix + name)) << prefix + name << " has no expected outcome";
        }
    }
    // Keeps the test from passing on folders that exist but are empty.
    EXPECT_GE(files, 24);
}

// Every cut of a valid file is either refused or still a file no longer than
// the whole: the reader never reads past what it was given.
TEST(MalformedMidi, EveryTruncationIsRefusedOrShorter)
{
    const Bytes whole =
        rmid(smf(1, 96,
                 {Track().tempo(0, 400000).meta(0, 0x03, {'T'}).end(96),
                  Track().sysex(0, 0xF0, {0x7E, 0xF7}).event(0, {0x90, 60, 1}).event(48, {62, 1}).end(48)}),
             riffChunk("LIST", {'I', 'N', 'F', 'O'}), {});
    const auto full = readMidiFile(std::span<const std::uint8_t>(whole));
    ASSERT_TRUE(full.has_value());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        // A copy of exactly this size, not a span over the start of whole: there, a read past the
        // cut would land on valid bytes and go unnoticed.
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        const auto file = readMidiFile(std::span<const std::uint8_t>(cut));
        if (file) {
            EXPECT_LE(file->lengthUs, full->lengthUs);
        }
    }
}

// Lengths no program could play are read or refused, never wrapped: each one
// read is over 61 minutes in milliseconds too, so the length rule refuses it.
TEST(HostileLengths, AreRefusedOrReadAsTooLong)
{
    for (const HostileLength &c : hostileLengths()) {
        SCOPED_TRACE(c.name);
        const auto file = readMidiFile(std::span<const std::uint8_t>(c.bytes));
        ASSERT_EQ(file.has_value(), c.readable);
        if (file) {
            // A wrapped length would come out negative or small and fail here.
            EXPECT_GT(file->lengthMs(), 61 * 60'000);
        }
    }
}

TEST(HostileLengths, LengthNearTheLargestRoundsToTheNearestMillisecond)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // The largest count ends in 775'807 µs, which rounds up to 776 ms. 307 less ends in 775'500,
    // the half, which rounds up too; 308 less ends in 775'499 and rounds down. Adding 500 before
    // dividing would overflow for the first two.
    for (const auto &[us, ms] : {std::pair<std::int64_t, std::int64_t>{largest, 9'223'372'036'854'776},
                                 {largest - 307, 9'223'372'036'854'776},
                                 {largest - 308, 9'223'372'036'854'775}}) {
        SCOPED_TRACE(us);
        const Bytes bytes = lastingExactly(us);
        const auto file = readMidiFile(std::span<const std::uint8_t>(bytes));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->lengthUs, us);
        EXPECT_EQ(file->lengthMs(), ms);
    }
}

// The fuzzer starts from them: each one it can take is kept among its seeds.
TEST(HostileLengths, AreSeedsOfTheFuzzer)
{
    const fs::path corpus = fs::u8path(MIDIWAV_CORPUS_DIR);
    for (const HostileLength &c : hostileLengths()) {
        if (c.bytes.size() > 32768)
            continue;
        std::string file = "hostile";
        for (const char *p = c.name; *p; ++p) {
            // A hyphen goes before each capital, the first one included: "LongDelta" gives
            // "hostile-long-delta".
            if (std::isupper(static_cast<unsigned char>(*p)))
                file += '-';
            file += char(std::tolower(static_cast<unsigned char>(*p)));
        }
        SCOPED_TRACE(file);
        // The seed must match byte for byte, so a change to a hostile file needs its seed written
        // anew. A missing seed throws.
        EXPECT_EQ(fileBytes(corpus / (file + ".mid")), c.bytes);
    }
}

class MidiPath : public testing::Test {
protected:
    // The folder bears the test's name, which keeps tests run in parallel apart. It is emptied
    // first because a run that crashed never reached TearDown.
    void SetUp() override
    {
        m_dir = fs::temp_directory_path()
            / ("midiwav-midi-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string &name, const Bytes &bytes)
    {
        const fs::path path = m_dir / fs::u8path(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        // The stream is destroyed on return, which flushes and closes the file before the caller
        // reads it.
        return path;
    }

    fs::path m_dir;
};

TEST_F(MidiPath, ReadsAFileByItsPath)
{
    const auto file = readMidiFile(write("chanson été.kar", smf(0, 96, {Track().end(192)})));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->lengthMs(), 1000);
}

// On Linux a folder can be opened like a file and fails only when read, so it is tried separately
// from a missing path.
TEST_F(MidiPath, MissingFileOrFolderGivesNoValue)
{
    EXPECT_FALSE(readMidiFile(m_dir / "absent.mid").has_value());
    EXPECT_FALSE(readMidiFile(m_dir).has_value());
}

TEST_F(MidiPath, FileOver64MegabytesIsNotRead)
{
    Bytes valid = smf(0, 96, {Track().end(96)});
    const fs::path path = write("huge.mid", valid);
    // Sparse: the valid file followed by zeros, past the size limit.
    fs::resize_file(path, (64u << 20) + 1);
    EXPECT_FALSE(readMidiFile(path).has_value());
    // One byte less is exactly 64 MB, which is still allowed. The zeros come after the last
    // declared track and are ignored, so the size alone makes the difference.
    fs::resize_file(path, 64u << 20);
    EXPECT_TRUE(readMidiFile(path).has_value());
}

} // namespace
