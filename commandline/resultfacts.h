#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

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
    QJsonArray stems; // with --stems: the stems written beside it (stemrecords.h)
};

// Puts the result's measures into `json`: "frames", "seconds" (at
// `sampleRate`, to the millisecond), "peak_dbfs" (to the hundredth, null when
// every sample is zero) and "silent".
void putMeasures(QJsonObject &json, const ResultFacts &facts, int sampleRate);

} // namespace commandline
