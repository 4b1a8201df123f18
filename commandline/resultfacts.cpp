/*
 * Writes a result's measures into JSON and reads back those beyond the frames and the peak.
 * Figures are rounded on the way out, so what takeLevelMeasures() recovers is the rounded value.
 * In both directions "gain_db" marks a normalised result: the limit flag and the loudness are
 * written and read only along with it.
 */
#include "commandline/resultfacts.h"

#include <cmath>

namespace commandline {

namespace {

// To `decimals` decimals, as the nearest double to the decimal written.
double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

// The bound is excluded: exactly -90 is not silent, while minus infinity is.
bool isSilent(double peakDbfs)
{
    return peakDbfs < silentBelowDbfs;
}

void putMeasures(QJsonObject &json, const ResultFacts &facts, int sampleRate)
{
    json.insert(QStringLiteral("frames"), qint64(facts.frames));
    // The rate is raised to at least 1 so that the division never meets zero; 66150 frames at
    // 44100 give 1.5.
    json.insert(QStringLiteral("seconds"), rounded(double(facts.frames) / std::max(sampleRate, 1), 3));
    json.insert(QStringLiteral("peak_dbfs"),
                std::isfinite(facts.peakDbfs) ? QJsonValue(rounded(facts.peakDbfs, 2)) : QJsonValue());
    // Judged on the unrounded peak: -90.004 is written as -90 yet counts as silent.
    json.insert(QStringLiteral("silent"), isSilent(facts.peakDbfs));
    json.insert(QStringLiteral("clipped_samples"), qint64(facts.clippedSamples));
    if (facts.gainDb) {
        json.insert(QStringLiteral("gain_db"), rounded(*facts.gainDb, 2));
        json.insert(QStringLiteral("gain_limited"), facts.gainLimited);
        json.insert(QStringLiteral("loudness_lufs"),
                    facts.loudnessLufs ? QJsonValue(rounded(*facts.loudnessLufs, 2)) : QJsonValue());
    }
}

void takeLevelMeasures(const QJsonObject &json, ResultFacts &facts)
{
    const QJsonValue clipped = json.value(QStringLiteral("clipped_samples"));
    // JSON numbers are read as doubles, which hold every whole number up to 2^53, just above 9e15;
    // the bounds also keep the conversion to an integer defined.
    if (clipped.isDouble() && clipped.toDouble() >= 0 && clipped.toDouble() < 9e15)
        facts.clippedSamples = std::int64_t(clipped.toDouble());
    const QJsonValue gain = json.value(QStringLiteral("gain_db"));
    if (gain.isDouble()) {
        facts.gainDb = gain.toDouble();
        facts.gainLimited = json.value(QStringLiteral("gain_limited")).toBool();
        const QJsonValue loudness = json.value(QStringLiteral("loudness_lufs"));
        if (loudness.isDouble())
            facts.loudnessLufs = loudness.toDouble();
    }
}

} // namespace commandline
