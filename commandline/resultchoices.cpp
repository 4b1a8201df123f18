/*
 * Reads the option texts that shape a result, lays the choices over a template's format, and
 * writes the tail and normalization back as text. The parsers share decimal() for their numbers
 * and give nothing for a text they do not take. Ranges are checked there alone: resultFormat(),
 * renderTail() and the text functions use the values as they come.
 */
#include "commandline/resultchoices.h"

#include "media/synth/enginerate.h"

#include <QLocale>

#include <cmath>

namespace commandline {

std::optional<double> decimal(const QString &text)
{
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// The number as the sidecar writes it: the shortest text that reads back as it.
QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<media::Container> containerNamed(const QString &name)
{
    for (media::Container c :
         {media::Container::Wav, media::Container::Flac, media::Container::Ogg, media::Container::Mp3})
        if (name.compare(media::extensionOf(c), Qt::CaseInsensitive) == 0)
            return c;
    return std::nullopt;
}

std::optional<TailChoice> parseTail(const QString &text)
{
    if (text == QStringLiteral("auto"))
        return TailChoice{true, 0};
    const std::optional<double> seconds = decimal(text);
    // Both ends are accepted: 0 and 60 pass, 60.5 does not.
    if (!seconds || *seconds < 0 || *seconds > longestTailSeconds)
        return std::nullopt;
    return TailChoice{false, *seconds};
}

std::optional<media::Normalization> parseNormalization(const QString &text)
{
    // The kind is what precedes the first "=", and the target everything after it.
    // "loudness=-16,5" gives -16.5 and "peak" alone its default, but "peak=" and "peak=-1=2" give
    // nothing, as decimal() cannot read what follows.
    const QString kind = text.section(u'=', 0, 0);
    const bool valueGiven = text.contains(u'=');
    media::Normalization normalization;
    if (kind == QStringLiteral("peak")) {
        normalization = {media::Normalization::Kind::Peak, media::defaultPeakTarget};
    } else if (kind == QStringLiteral("loudness")) {
        normalization = {media::Normalization::Kind::Loudness, media::defaultLoudnessTarget};
    } else {
        return std::nullopt;
    }
    if (!valueGiven)
        return normalization;
    const std::optional<double> target = decimal(text.section(u'=', 1));
    if (!target)
        return std::nullopt;
    const bool peak = normalization.kind == media::Normalization::Kind::Peak;
    // Bounds included, and they depend on the kind: 0 is a valid peak but too loud a loudness,
    // which stops at -5.
    if (peak ? (*target < quietestPeakTarget || *target > 0)
             : (*target < quietestLoudnessTarget || *target > loudestLoudnessTarget))
        return std::nullopt;
    normalization.target = *target;
    return normalization;
}

std::optional<media::Container> containerOfFileName(const QString &fileName)
{
    // A "/" after the last dot means the dot belongs to a folder: "a.b/c" has no extension,
    // "take.v2.ogg" has "ogg".
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return std::nullopt;
    return containerNamed(fileName.mid(dot + 1));
}

media::WavFormat resultFormat(const media::WavFormat &templateFormat, const ResultChoices &choices)
{
    media::WavFormat format = templateFormat;
    if (choices.container)
        format.container = *choices.container;
    // Must come after the container is chosen and before the bits are: a 16-bit template made MP3
    // drops to 0, and an explicit 24 then still stands.
    if (format.container == media::Container::Ogg || format.container == media::Container::Mp3)
        format.bitsPerSample = 0;
    if (choices.bits)
        format.bitsPerSample = *choices.bits;
    if (choices.rate)
        format.sampleRate = *choices.rate;
    if (choices.channels)
        format.channels = *choices.channels;
    return format;
}

media::Tail renderTail(const TailChoice &tail)
{
    if (tail.untilQuiet)
        return media::Tail::untilQuiet();
    // Counted in frames at the engine's rate, not at the result's, and rounded to the nearest
    // whole frame.
    return media::Tail::fixed(std::llround(tail.seconds * media::engineSampleRate));
}

// --resume compares this text for equality, so equal values must be spelt alike: "0,50" and "0.5"
// both come out as "0.5".
QString tailText(const TailChoice &tail)
{
    return tail.untilQuiet ? QStringLiteral("auto") : numberText(tail.seconds);
}

QString normalizationText(const media::Normalization &normalization)
{
    switch (normalization.kind) {
    case media::Normalization::Kind::None:
        return QStringLiteral("none");
    case media::Normalization::Kind::Peak:
        return QStringLiteral("peak=") + numberText(normalization.target);
    case media::Normalization::Kind::Loudness:
        return QStringLiteral("loudness=") + numberText(normalization.target);
    }
    return {};
}

} // namespace commandline
