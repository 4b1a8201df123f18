#pragma once

#include "media/render/variation.h"
#include "media/synth/synthesizer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace media {

// Quieter than this peak, a result is silent: below the smallest step of 16
// bits.
inline constexpr double silentBelowDbfs = -90;

bool isSilent(double peakDbfs);

// What a file's samples came to once written.
struct FileMeasures {
    std::int64_t frames = 0; // at the file's own rate
    double peakDbfs = 0; // as ResultWriter::peakDbfs measures it: -inf when every sample is zero
    std::int64_t clippedSamples = 0; // beyond full scale, clipped as they were quantised
};

// The one gain a normalised result was written with.
struct NormalizationApplied {
    double gainDb = 0;
    // The gain that reaches the target was lowered to keep the peak within
    // its limit.
    bool limited = false;
    // The result's integrated loudness; none for silence or too short a sound.
    std::optional<double> loudnessLufs;
};

// What one stem of a result became.
struct StemRecord {
    QString result; // its file, beside the result
    QString label; // "ch01", "p2ch01" or "tr03-Piano", what its file name adds
    int channel = -1; // the file's channel from 0 (16 a port, numbered on), by channel
    int track = -1; // the file's track from 0, by track
    QByteArray trackName; // as stored
    std::vector<int> midiChannels; // the file's channels it plays, numbered alike
    // Every program it struck notes with, in the order first struck.
    std::vector<Synthesizer::Program> programs;
    bool written = false; // false when silent: no file
    std::int64_t frames = 0;
    double peakDbfs = 0;
    std::int64_t clippedSamples = 0; // beyond full scale, clipped as they were quantised
    // With a loudness for every stem: the gain that brought this one to it.
    std::optional<double> loudnessGainDb;
};

// What is known of one result: its source, its file, what its samples
// measure and its stems. Paths are as media/files/filename.h carries them.
struct ResultRecord {
    QString source;
    QByteArray sourceSha256; // hexadecimal, of the bytes rendered; empty when none were read
    QString result; // empty when it has none
    std::optional<FileMeasures> measures; // of a result written, or kept as it was
    std::optional<NormalizationApplied> normalization; // with a level to reach
    // Whether the source strikes a note within the result's length.
    bool playsNotes = false;
    // With stems: every stem, written or left out as silent.
    std::vector<StemRecord> stems;
    // Its labels files, beside it; empty when it has none.
    QString notesFile;
    QString beatsFile;
    // With values drawn for this file: what was drawn, and the variation it
    // was played with.
    std::optional<VariationDraw> draw;
    Variation variation;
};

} // namespace media
