#pragma once

#include "media/render/variation.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace commandline {

// The values of the options that vary a rendering: each parse gives the
// value, or nothing when the text is not one; the messages are the option
// table's.
inline constexpr int widestTranspose = 24; // semitones, either way: two octaves
inline constexpr double slowestTempo = 0.25;
inline constexpr double fastestTempo = 4;

std::optional<int> parseTranspose(const QString &text);
std::optional<double> parseTempo(const QString &text);
// A level from 0 to 1, or "off".
std::optional<media::EffectLevel> parseEffect(const QString &text);
// A whole number from 0 to 2^64 - 1, in decimal.
std::optional<std::uint64_t> parseSeed(const QString &text);

// --random's draws: a comma-separated list of transpose=A..B, tempo=A..B,
// reverb=A..B (A no more than B, each within its option's range; numbers
// with a point), program=family and soundfont, each once. Nothing with the
// French reason in `why` when it is not one.
std::optional<media::VariationDraw> parseRandom(const QString &text, QString &why);
// The draws as the sidecar records them: in the order above, whatever
// the order given, so that two runs asking the same compare equal.
QString randomText(const media::VariationDraw &draw);

} // namespace commandline
