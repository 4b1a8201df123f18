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

bool isSilent(double peakDbfs)
{
    return peakDbfs < silentBelowDbfs;
}

void putMeasures(QJsonObject &json, const ResultFacts &facts, int sampleRate)
{
    json.insert(QStringLiteral("frames"), qint64(facts.frames));
    json.insert(QStringLiteral("seconds"), rounded(double(facts.frames) / std::max(sampleRate, 1), 3));
    json.insert(QStringLiteral("peak_dbfs"),
                std::isfinite(facts.peakDbfs) ? QJsonValue(rounded(facts.peakDbfs, 2)) : QJsonValue());
    json.insert(QStringLiteral("silent"), isSilent(facts.peakDbfs));
}

} // namespace commandline
