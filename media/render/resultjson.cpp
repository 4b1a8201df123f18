/*
 * Converts between result records and their JSON, in both directions. putRecord() fills an object
 * for a report line or a sidecar, using the helpers for measures, stems and drawn values;
 * sidecarRecord() rebuilds from a sidecar the part of a record that it reads back. drawnAlike()
 * compares the drawn values on their own, since sidecarRecord() does not restore them. Writer and
 * reader share the key names and the meaning of a missing or null value, so a change to one side
 * needs the same change to the other.
 */
#include "media/render/resultjson.h"

#include "media/files/resultfiles.h"
#include "media/synth/stemlayout.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

namespace {

// Each key of a record, spelled here alone; those that name files beside the
// sidecar are media/files/resultfiles.h's.
namespace key {
constexpr QLatin1StringView source{"source"};
constexpr QLatin1StringView sourceSha256{"source_sha256"};
constexpr QLatin1StringView frames{"frames"};
constexpr QLatin1StringView seconds{"seconds"};
constexpr QLatin1StringView peakDbfs{"peak_dbfs"};
constexpr QLatin1StringView silent{"silent"};
constexpr QLatin1StringView clippedSamples{"clipped_samples"};
constexpr QLatin1StringView gainDb{"gain_db"};
constexpr QLatin1StringView gainLimited{"gain_limited"};
constexpr QLatin1StringView loudnessLufs{"loudness_lufs"};
constexpr QLatin1StringView channel{"channel"};
constexpr QLatin1StringView track{"track"};
constexpr QLatin1StringView trackName{"track_name"};
constexpr QLatin1StringView channels{"channels"};
constexpr QLatin1StringView programs{"programs"};
constexpr QLatin1StringView bank{"bank"};
constexpr QLatin1StringView program{"program"};
constexpr QLatin1StringView preset{"preset"};
constexpr QLatin1StringView drawn{"drawn"};
constexpr QLatin1StringView loudnessGainDb{"loudness_gain_db"};
constexpr QLatin1StringView transpose{"transpose"};
constexpr QLatin1StringView tempo{"tempo"};
constexpr QLatin1StringView reverb{"reverb"};
constexpr QLatin1StringView programShift{"program_shift"};
constexpr QLatin1StringView soundFont{"soundfont"};
} // namespace key

// The measures a report line has as null when it speaks of no result.
constexpr QLatin1StringView measuredKeys[] = {key::frames, key::seconds, key::peakDbfs, key::silent};

// The most frames a result can hold: more in a sidecar is no count of one.
constexpr double mostFrames = std::numeric_limits<std::int32_t>::max();

// To `decimals` decimals, as the nearest double to the decimal written.
double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

void putMeasures(QJsonObject &json, const FileMeasures &measures,
                 const std::optional<NormalizationApplied> &normalization, int sampleRate)
{
    json.insert(key::frames, qint64(measures.frames));
    // At least 1, so that a sample rate of zero cannot divide by zero. 66150 frames at 44100 give
    // 1.5.
    json.insert(key::seconds, rounded(double(measures.frames) / std::max(sampleRate, 1), 3));
    // JSON has no infinity, so a peak of minus infinity is written as null; takeLevels() turns it
    // back.
    json.insert(key::peakDbfs,
                std::isfinite(measures.peakDbfs) ? QJsonValue(rounded(measures.peakDbfs, 2)) : QJsonValue());
    json.insert(key::silent, isSilent(measures.peakDbfs));
    json.insert(key::clippedSamples, qint64(measures.clippedSamples));
    // These keys are there only for a normalised result: takeLevels() reads the presence of
    // gain_db as the sign that there was a normalisation.
    if (normalization) {
        json.insert(key::gainDb, rounded(normalization->gainDb, 2));
        json.insert(key::gainLimited, normalization->limited);
        json.insert(key::loudnessLufs,
                    normalization->loudnessLufs ? QJsonValue(rounded(*normalization->loudnessLufs, 2)) : QJsonValue());
    }
}

// Channels and tracks count from 0 in the record and from 1 in the JSON: channel 9 is written as
// 10. A negative number means that the stem has none, and its keys are left out.
QJsonObject stemEntry(const StemRecord &stem, int sampleRate)
{
    QJsonObject entry;
    entry.insert(resultKey, nameInSidecar(stem.result));
    if (stem.channel >= 0)
        entry.insert(key::channel, stem.channel + 1);
    if (stem.track >= 0) {
        entry.insert(key::track, stem.track + 1);
        entry.insert(key::trackName, trackNameText(stem.trackName));
        // The MIDI channels are listed only for a stem that has a track.
        QJsonArray channels;
        for (int channel : stem.midiChannels)
            channels.append(channel + 1);
        entry.insert(key::channels, channels);
    }
    QJsonArray programs;
    for (const Synthesizer::Program &program : stem.programs)
        programs.append(QJsonObject{{key::bank, program.bank},
                                    {key::program, program.program},
                                    {key::preset, QString::fromStdString(program.preset)}});
    entry.insert(key::programs, programs);
    // No normalisation is passed, so a stem's entry has no gain_db; its loudness gain goes under a
    // key of its own below.
    putMeasures(entry, FileMeasures{stem.frames, stem.peakDbfs, stem.clippedSamples}, std::nullopt, sampleRate);
    if (stem.loudnessGainDb)
        entry.insert(key::loudnessGainDb, rounded(*stem.loudnessGainDb, 2));
    return entry;
}

// The measures beyond the frames, as putMeasures() wrote them; what is
// missing is left as it is.
void takeLevels(const QJsonObject &json, FileMeasures &measures, std::optional<NormalizationApplied> &normalization)
{
    const QJsonValue peak = json.value(key::peakDbfs);
    // Null, missing or not a number all read as minus infinity, the peak putMeasures() writes as
    // null.
    measures.peakDbfs = peak.isDouble() ? peak.toDouble() : -std::numeric_limits<double>::infinity();
    const QJsonValue clipped = json.value(key::clippedSamples);
    // The bound is just under 2^53, up to which a double holds every whole number, and well inside
    // the range of the 64-bit integer it is cast to.
    if (clipped.isDouble() && clipped.toDouble() >= 0 && clipped.toDouble() < 9e15)
        measures.clippedSamples = std::int64_t(clipped.toDouble());
    const QJsonValue gain = json.value(key::gainDb);
    if (gain.isDouble()) {
        // A missing gain_limited reads as false. The loudness stays empty unless it is a number,
        // as it is written null when unknown.
        normalization = NormalizationApplied{gain.toDouble(), json.value(key::gainLimited).toBool(), std::nullopt};
        const QJsonValue loudness = json.value(key::loudnessLufs);
        if (loudness.isDouble())
            normalization->loudnessLufs = loudness.toDouble();
    }
}

// The values drawn for a file, those its draw asks for alone; the SoundFont
// by its place among those given, from 1.
QJsonObject drawnValues(const VariationDraw &draw, const Variation &variation)
{
    // drawnAlike() compares this object with the one stored in a sidecar, so changing a key, a
    // value or its form here makes sidecars written before the change compare as different.
    QJsonObject drawn;
    if (draw.transpose)
        drawn.insert(key::transpose, variation.transpose);
    if (draw.tempo)
        drawn.insert(key::tempo, variation.tempo);
    if (draw.reverb)
        drawn.insert(key::reverb, variation.reverb.level);
    // The shifts keep the order of familyShift, as their place in the array is all that tells the
    // families apart.
    if (draw.programFamily) {
        QJsonArray shifts;
        for (int shift : variation.familyShift)
            shifts.append(shift);
        drawn.insert(key::programShift, shifts);
    }
    if (draw.soundFont)
        drawn.insert(key::soundFont, variation.soundFont + 1);
    return drawn;
}

} // namespace

// Without a draw, the sidecar must lack the key altogether: a null there is not undefined and does
// not match. With one, the same values must have been drawn and be equal, so a sidecar holding an
// extra or missing value differs.
bool drawnAlike(const QJsonObject &sidecar, const ResultRecord &expected)
{
    const QJsonValue told = sidecar.value(key::drawn);
    if (!expected.draw)
        return told.isUndefined();
    return told == drawnValues(*expected.draw, expected.variation);
}

// Adds to `json` and replaces keys of the same name, leaving others as they are. The stems are
// written only for SidecarWithStems.
void putRecord(QJsonObject &json, const ResultRecord &record, RecordPlace place, int sampleRate)
{
    json.insert(key::source, record.source);
    if (place == RecordPlace::Report) {
        // A report gives the result's path as the record has it, or null when there is none; a
        // sidecar gives it through nameInSidecar() and adds the source's hash.
        json.insert(resultKey, record.result.isEmpty() ? QJsonValue() : QJsonValue(record.result));
    } else {
        json.insert(key::sourceSha256, QString::fromLatin1(record.sourceSha256));
        json.insert(resultKey, nameInSidecar(record.result));
    }
    if (record.measures) {
        putMeasures(json, *record.measures, record.normalization, sampleRate);
    } else {
        // Only the four keys of measuredKeys become null; the clipped samples and the gains are
        // left out.
        for (const QLatin1StringView measured : measuredKeys)
            json.insert(measured, QJsonValue());
    }
    if (place != RecordPlace::Report) {
        // An empty path means there is no such labels file, and its key is left out.
        if (!record.notesFile.isEmpty())
            json.insert(notesFileKey, nameInSidecar(record.notesFile));
        if (!record.beatsFile.isEmpty())
            json.insert(beatsFileKey, nameInSidecar(record.beatsFile));
    }
    if (record.draw)
        json.insert(key::drawn, drawnValues(*record.draw, record.variation));
    if (place == RecordPlace::SidecarWithStems) {
        QJsonArray stems;
        for (const StemRecord &stem : record.stems) {
            // Stems not written are skipped, but the array is put in even when it ends up empty.
            if (stem.written)
                stems.append(stemEntry(stem, sampleRate));
        }
        json.insert(stemFilesKey, stems);
    }
}

// Gives nothing when the frame count is missing, not a number, negative, fractional or above
// mostFrames, or when stems are asked for and listedStems() finds no list. Other missing values do
// not reject the sidecar: a missing source, for example, becomes an empty string.
std::optional<ResultRecord> sidecarRecord(const QJsonObject &sidecar, const QString &result, RecordPlace place)
{
    const QJsonValue frames = sidecar.value(key::frames);
    // The count is checked as a double before the cast below, as JSON numbers are read as doubles:
    // 1000.5 is refused rather than cut to 1000.
    const double count = frames.toDouble(-1);
    if (!frames.isDouble() || count < 0 || count > mostFrames || count != std::floor(count))
        return std::nullopt;
    ResultRecord record;
    record.source = sidecar.value(key::source).toString();
    record.sourceSha256 = sidecar.value(key::sourceSha256).toString().toLatin1();
    record.result = result;
    record.measures = FileMeasures{std::int64_t(count)};
    // Seconds and silence are not read back, as putMeasures() derives them from the frames, the
    // rate and the peak.
    takeLevels(sidecar, *record.measures, record.normalization);
    record.notesFile = listedLabels(sidecar, result, notesFileKey);
    record.beatsFile = listedLabels(sidecar, result, beatsFileKey);
    if (place == RecordPlace::SidecarWithStems) {
        const std::optional<std::vector<QString>> listed = listedStems(sidecar, result);
        if (!listed)
            return std::nullopt;
        // Each stem gets back its path and its written mark alone; its channel, track, programs
        // and measures keep their defaults, so such a record does not hold enough to write the
        // same stem entries again.
        for (const QString &path : *listed) {
            StemRecord &stem = record.stems.emplace_back();
            stem.result = path;
            stem.written = true;
        }
    }
    return record;
}

} // namespace media
