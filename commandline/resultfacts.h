#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace commandline {

// Quieter than this peak, a result is silent: below the smallest step of 16
// bits.
inline constexpr double silentBelowDbfs = -90;

bool isSilent(double peakDbfs);

// What is known of one result written: what the sidecar and the report say of
// it. Paths go into JSON as the program carries them: QJsonDocument writes each
// byte that is not UTF-8, held as the lone surrogate U+DC00 + byte, as its
// escape ("\udce9" for a Latin-1 "é"), reads it back so, and Python's
// os.fsencode() turns it back into that byte.
struct ResultFacts {
    QString source; // a path as media/files/filename.h carries it
    QByteArray sourceSha256; // hexadecimal
    QString result;
    std::int64_t frames = 0; // at the result's rate
    double peakDbfs = 0; // as media::ResultWriter::peakDbfs measures it
    std::int64_t clippedSamples = 0; // beyond full scale, clipped when quantised
    // With --normalize: the gain applied in dB, whether a loudness target
    // was given up to keep the peak at its limit, and the result's integrated
    // loudness (none for silence or too short a sound).
    std::optional<double> gainDb;
    bool gainLimited = false;
    std::optional<double> loudnessLufs;
    QJsonArray stems; // with --stems: the stems written beside it (stemrecords.h)
};

// Puts the result's measures into `json`: "frames", "seconds" (at
// `sampleRate`, to the millisecond), "peak_dbfs" (to the hundredth, null when
// every sample is zero), "silent", "clipped_samples" and, for a normalised
// result, "gain_db", "gain_limited" and "loudness_lufs" (to the hundredth,
// null when it cannot be measured).
void putMeasures(QJsonObject &json, const ResultFacts &facts, int sampleRate);
// The measures of putMeasures() beyond frames and peak, read back; what is
// missing is left as it is.
void takeLevelMeasures(const QJsonObject &json, ResultFacts &facts);

} // namespace commandline
