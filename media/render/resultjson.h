#pragma once

#include "media/render/resultrecord.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace media {

// Where a record is written, and so what of it: a sidecar speaks of the
// result beside it, a report line of an input as the run named it.
enum class RecordPlace {
    // A line of a report: "source" and "result" (null when it has none) as
    // given, and the measures, null when there are none.
    Report,
    // The sidecar beside the result: "source", "source_sha256", "result" by
    // its file name beside the sidecar, and the measures.
    Sidecar,
    // The same, with "stem_files": the stems written beside it.
    SidecarWithStems,
};

// Puts the record's keys into `json`, its frames counted at `sampleRate`.
// The measures: "frames", "seconds" (to the millisecond), "peak_dbfs" (to the
// hundredth, null when every sample is zero), "silent", "clipped_samples"
// and, for a normalised result, "gain_db", "gain_limited" and "loudness_lufs"
// (to the hundredth, null when it cannot be measured). With values drawn for
// the file, "drawn": those drawn ("transpose", "tempo", "reverb",
// "program_shift": the shift of each family, "soundfont": from 1). Each stem: its file
// ("result", beside the sidecar), its MIDI channel ("channel", from 1) or its
// track ("track", from 1, with "track_name" and the MIDI channels it plays,
// "channels"), the programs it struck notes with ("programs": "bank",
// "program", "preset") and its measures; silent stems, not written, are left
// out. A sidecar names the labels files beside it ("notes_file",
// "beats_file") when the result has them.
//
// Paths go into JSON as the program carries them: QJsonDocument writes each
// byte that is not UTF-8, held as the lone surrogate U+DC00 + byte, as its
// escape ("\udce9" for a Latin-1 "é"), reads it back so, and Python's
// os.fsencode() turns it back into that byte.
void putRecord(QJsonObject &json, const ResultRecord &record, RecordPlace place, int sampleRate);

// Whether the values a sidecar says were drawn for its result ("drawn") are
// those `expected` has drawn; without a draw, that it says none were.
bool drawnAlike(const QJsonObject &sidecar, const ResultRecord &expected);

// The record that `sidecar` holds of `result`, the file it lies beside: its
// source, the source's hash, its measures, the labels files it names and,
// with stems, the stems it lists
// (each named beside the result, or by an absolute path as earlier versions
// wrote them), as their files only. Nothing when its frames are not a count a
// result can have, or with stems when their list is missing or names anything
// but stems of `result`: a sidecar is a file anyone may have edited.
std::optional<ResultRecord> sidecarRecord(const QJsonObject &sidecar, const QString &result, RecordPlace place);

} // namespace media
