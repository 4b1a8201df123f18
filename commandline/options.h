#pragma once

#include "commandline/shard.h"
#include "media/render/variation.h"
#include "media/synth/stemlayout.h"
#include "media/wav/levelmeter.h"
#include "media/wav/wavformat.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace commandline {

// The program's exit statuses.
enum ExitStatus : int {
    ExitSuccess = 0, // every file converted
    ExitSomeFailed = 1, // some refused or not written, or nothing could start
    ExitUsage = 2, // the command line is wrong
};
// Stopped by SIGINT or SIGTERM, the conversion ends by that signal.

enum class Mode { Window, Convert, Help, Version };

// How a result ends after its file's end: a number of seconds, or once the
// mix has stayed quiet (--tail auto).
struct TailChoice {
    bool untilQuiet = false;
    double seconds = 0.5;
    bool operator==(const TailChoice &) const = default;
};

// What overrides the template of --format, field by field, and the result's
// ending and level.
struct ResultChoices {
    std::optional<int> rate;
    std::optional<int> bits; // 32: float
    std::optional<int> channels;
    std::optional<media::Container> container;
    TailChoice tail;
    media::Normalization normalization;
};

struct Options {
    Mode mode = Mode::Window;
    bool fast = false; // the window's conversions on the free-running clock
    QString format = QStringLiteral("s1644"); // the command line's; the window keeps its own
    QString output; // empty: the current folder
    // None: MIDIWAV_SOUNDFONT, the window's kept one, or the usual folders.
    // Several (--convert only): stacked, the first one's preset winning.
    QStringList soundFonts;
    int jobs = 0; // 0: one per core
    QStringList files;
    QStringList filesFrom; // --files-from: lists of paths read after `files`, "-" for standard input
    bool nullSeparated = false; // the lists' paths end with NUL bytes, not newlines
    bool recursive = false; // a folder among the inputs is walked for MIDI files
    QString base; // --base: the results keep their sources' paths relative to it; empty: none
    Shard shard; // the share of the inputs to convert
    double timeoutSeconds = 0; // a file still rendering after so long fails; 0: no limit
    bool sidecar = false; // a RESULT.json beside each result; --resume implies it
    bool resume = false; // results whose sidecar matches are not converted again
    QString report; // --report: JSON Lines, one per input; empty: none
    bool notes = false; // --notes: RESULT.notes.csv beside each result
    bool beats = false; // --beats: RESULT.beats.csv beside each result
    media::StemMode stems = media::StemMode::None; // --stems: a file per channel or per track beside each result
    QString outputFile; // --output-file: the one input's result; empty: named after its source
    ResultChoices result; // what the results are made of beyond the template
    // --transpose, --tempo, --reverb, --chorus: what every rendering changes.
    media::Variation variation;
    // --random: what is drawn for each file, from --seed and its bytes.
    std::optional<media::VariationDraw> draw;
    std::optional<std::uint64_t> seed;
    // --stem-loudness: each stem brought to this integrated loudness, in LUFS.
    std::optional<double> stemLoudness;
};

struct Parsed {
    Options options;
    QString error; // French; empty when the command line is right
};

// GNU-style options: long forms, "--option=value" or "--option value", unique
// abbreviations, short forms ("-j 2", "-j2"), "--" ending the options, files
// anywhere.
Parsed parseArguments(const QStringList &arguments);

// What the options that vary a rendering cannot do together, told in French
// (--stem-loudness without --stems, --random without --seed...); nothing
// when they agree.
QString variationContradiction(const Options &options);
// Once the options agree: the draw of --random takes the seed and the number
// of SoundFonts it draws from.
void settleDraw(Options &options);

// The formats --format takes: every template the program ships, without ".wav".
const QStringList &formatNames();

// What --help and --version print.
QString helpText();
QString versionText();

} // namespace commandline
