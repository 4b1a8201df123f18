#pragma once

#include "media/synth/stemlayout.h"
#include "media/wav/wavformat.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <vector>

namespace commandline {

// What the sidecar says of the stems written beside a result: for each, its
// file ("result", its name beside the sidecar), its MIDI channel ("channel", from 1) or its track ("track",
// from 1, with "track_name" and the MIDI channels it plays, "channels"), the programs it struck notes with ("programs":
// "bank", "program", "preset"), and its measures, as a result's. Silent stems,
// not written, are left out.
QJsonArray stemEntries(const std::vector<media::StemResult> &stems, int sampleRate);

// For --resume: every stem the sidecar of `result` lists is there beside it,
// with the result's format and `frames`.
bool stemsPresent(const QJsonObject &sidecar, const QString &result, const media::WavFormat &format,
                  std::int64_t frames);

} // namespace commandline
