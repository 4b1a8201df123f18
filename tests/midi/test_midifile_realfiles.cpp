/*
 * Reads real MIDI files from a folder and compares them with the INDEX.tsv beside them. readIndex
 * turns its rows into Listed records, against which the first test checks format, track count and
 * length; the second checks on one file that the merged playback order is complete and sorted.
 */
#include "media/midi/midifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kMidiDir = fs::u8path(MIDIWAV_MIDI_DIR);

struct Listed {
    std::string file;
    int format = 0;
    std::size_t tracks = 0;
    double seconds = 0;
};

// INDEX.tsv: file, SMF format, tracks, division, length in seconds, notes.
std::vector<Listed> readIndex()
{
    std::vector<Listed> out;
    std::ifstream in(kMidiDir / "INDEX.tsv");
    std::string line;
    // Drops the row of column titles, on which stoi would throw.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '\t'))
            cells.push_back(cell);
        if (cells.size() < 5)
            continue;
        // Cell 3, the division, is not used.
        out.push_back({cells[0], std::stoi(cells[1]), std::stoul(cells[2]), std::stod(cells[4])});
    }
    return out;
}

TEST(MidiRealFiles, LengthsAgreeWithTheIndexWithinFiveMilliseconds)
{
    const auto index = readIndex();
    // Without this, a missing index would leave the loop empty and the test would pass.
    ASSERT_GE(index.size(), 17u) << "INDEX.tsv not found under " << kMidiDir;
    for (const Listed &listed : index) {
        SCOPED_TRACE(listed.file);
        const auto file = media::readMidiFile(kMidiDir / fs::u8path(listed.file));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->format, listed.format);
        EXPECT_EQ(file->tracks.size(), listed.tracks);
        EXPECT_NEAR(double(file->lengthMs()), listed.seconds * 1000.0, 5.0);
    }
}

TEST(MidiRealFiles, PlaybackOrderOfAFormat1FileIsMergedByTime)
{
    const auto file = media::readMidiFile(kMidiDir / "claire_de_lune.mid");
    ASSERT_TRUE(file.has_value());
    const auto order = file->playbackOrder();
    std::size_t count = 0;
    for (const auto &track : file->tracks)
        count += track.events.size();
    ASSERT_EQ(order.size(), count);
    // Equal times are allowed, since events of several tracks may share a moment.
    for (std::size_t i = 1; i < order.size(); ++i)
        ASSERT_LE(order[i - 1].timeUs, order[i].timeUs) << i;
    EXPECT_EQ(order.back().timeUs, file->lengthUs);
}

} // namespace
