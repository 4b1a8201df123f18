// The one schedule of the players: each message in the block it is due in, at
// its frame of that block, and the file's end told once, in the block where
// its length runs out, whatever the blocks' sizes.
#include "media/synth/sequencecursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using media::SequenceCursor;

struct Due {
    int block;
    int at;
    std::int64_t frame;
    bool operator==(const Due &) const = default;
};

struct Walk {
    std::vector<Due> due;
    std::vector<std::pair<int, int>> ends; // block, frame of the block
};

// Walks `blocks` blocks of the cursor, the sizes taken in turn from `sizes`.
Walk walk(std::vector<std::int64_t> frames, std::int64_t length, std::vector<int> sizes, int blocks)
{
    auto sequence = std::make_shared<media::MidiSequence>();
    for (const std::int64_t frame : frames)
        sequence->messages.push_back({frame, 0x90, 60, 100});
    sequence->lengthFrames = length;
    SequenceCursor cursor(sequence);
    Walk walk;
    for (int b = 0; b < blocks; ++b) {
        const int size = sizes[std::size_t(b) % sizes.size()];
        int at = -1;
        while (const media::MidiSequence::Message *message = cursor.nextDue(size, at))
            walk.due.push_back({b, at, message->frame});
        if (const int end = cursor.endBlock(size); end != SequenceCursor::notEnded)
            walk.ends.push_back({b, end});
    }
    return walk;
}

TEST(SequenceCursor, MessagesAndTheEndFallInTheirBlocks)
{
    const struct {
        const char *name;
        std::vector<std::int64_t> frames;
        std::int64_t length;
        std::vector<int> sizes;
        std::vector<Due> due;
        std::vector<std::pair<int, int>> ends;
    } cases[] = {
        {"a block's first and last frames",
         {0, 100, 255, 256, 600},
         700,
         {256},
         {{0, 0, 0}, {0, 100, 100}, {0, 255, 255}, {1, 0, 256}, {2, 88, 600}},
         {{2, 188}}},
        // The length is a frame still played: the end is told in the block after.
        {"a length on a block's boundary", {511}, 512, {256}, {{1, 255, 511}}, {{2, 0}}},
        {"an empty file", {}, 0, {256}, {}, {{0, 0}}},
        {"blocks of changing sizes",
         {10, 300, 357},
         358,
         {100, 256, 1},
         {{0, 10, 10}, {1, 200, 300}, {3, 0, 357}},
         {{3, 1}}},
        // Past the end nothing more is due, and the end is not told again.
        {"a message past the length", {400, 900}, 400, {256}, {{1, 144, 400}}, {{1, 144}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Walk w = walk(c.frames, c.length, c.sizes, 8);
        EXPECT_EQ(w.due, c.due);
        EXPECT_EQ(w.ends, c.ends);
    }
}

TEST(SequenceCursor, NoSequenceIsNeverDueNorEnded)
{
    SequenceCursor cursor;
    int at = -1;
    EXPECT_EQ(cursor.nextDue(256, at), nullptr);
    EXPECT_EQ(cursor.endBlock(256), SequenceCursor::notEnded);
}

} // namespace
