#pragma once

#include "media/render/labels.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace media {

class OutputFile;

// The labels files of a result, CSV with a header line, one line a row (a
// field holding a comma, a quote or a line break is quoted, its quotes
// doubled, as RFC 4180 has it), frames at the result's
// `rate` and seconds to the frame. Names stored in a SoundFont are written as
// UTF-8, read as Latin-1 where they are not UTF-8.
//
// RESULT.notes.csv: onset, offset, pedal_offset (seconds), onset_frame,
// offset_frame, pedal_offset_frame, pitch, velocity, channel, track, program,
// bank, preset, drum (0 or 1) and, with stems, the file of the stem that
// played the note (`stemFiles`, by the stems' order), by its name.
// RESULT.beats.csv: time, frame, bar, beat, numerator, denominator, bpm.
//
// Each writes its file into `file`; false when a write failed.
bool writeNotes(OutputFile &file, const Labels &labels, int rate, const std::vector<QString> &stemFiles);
bool writeBeats(OutputFile &file, const std::vector<BeatLabel> &beats, int rate);

} // namespace media
