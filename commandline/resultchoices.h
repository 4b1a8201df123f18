#pragma once

#include "commandline/options.h"
#include "media/render/resulttail.h"
#include "media/wav/levelmeter.h"
#include "media/wav/wavformat.h"

#include <QString>

#include <optional>

namespace commandline {

// A decimal number, with a point or a comma; nothing for anything else,
// infinities and NaN included.
std::optional<double> decimal(const QString &text);

// The values of the options that shape a result beyond its template. Each
// parse gives the value, or nothing when the text is not one; the messages
// are parseArguments()'s.
std::optional<media::Container> containerNamed(const QString &name);
std::optional<TailChoice> parseTail(const QString &text);
std::optional<media::Normalization> parseNormalization(const QString &text);

// The longest fixed tail, in seconds: a minute of silence is no ending.
inline constexpr double longestTailSeconds = 60;
// The targets --normalize takes: a peak up to full scale, a loudness from
// barely audible to louder than any broadcast norm.
inline constexpr double quietestPeakTarget = -60;
inline constexpr double quietestLoudnessTarget = -70;
inline constexpr double loudestLoudnessTarget = -5;

// The container a result file's name asks for by its extension, if it is one
// of the four.
std::optional<media::Container> containerOfFileName(const QString &fileName);

// The template's format with the choices laid over it. A lossy container has
// no sample size of its own: the template's is dropped, an explicit --bits is
// kept for formatProblem() to refuse.
media::WavFormat resultFormat(const media::WavFormat &templateFormat, const ResultChoices &choices);

// The tail the renderer takes.
media::Tail renderTail(const TailChoice &tail);

// As the sidecar records them: "0.5" or "auto"; "none", "peak=-1" or
// "loudness=-16".
QString tailText(const TailChoice &tail);
QString normalizationText(const media::Normalization &normalization);

} // namespace commandline
