#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace commandline {

// One input of a batch: a source to convert and the folder of its result.
struct Input {
    QString path; // bytes kept as media/files/filename.h carries them
    // The result's folder under --output: empty for a file given by its path,
    // the sub-folders that lead to it for a file found in a folder given.
    QString resultFolder;
    // Why this input cannot be converted, found while gathering it (a folder
    // that cannot be read, a path holding a NUL byte); empty otherwise.
    QString problem;
};

// Reads a --files-from list ("-" for standard input) and appends its paths to
// `paths`, in order: one a line, or each ended by a NUL byte when
// `nullSeparated`; the last needs no end, empty ones are skipped. The paths are
// bytes, never decoded. Returns the system's reason when the list cannot be
// read, else an empty string.
QString readPathList(const QString &list, bool nullSeparated, QStringList &paths);

// The inputs of `paths`, in order. With `recursive`, a folder (or a link to
// one) given in `paths` stands for the MIDI files it holds, found as the
// window lists them (midiFilePatterns, any case, hidden names left out), in
// the byte order of their names, sub-folders walked in that order too. Links
// to folders met inside are not followed, so no walk can loop. Without
// `recursive`, a folder is an input like any other, refused later.
std::vector<Input> gatherInputs(const QStringList &paths, bool recursive);

// For each input, the position of an earlier one whose result would have the
// same path, whatever becomes of either; nothing for the first of each
// result. Decided from the names alone, so that every share of a list agrees.
std::vector<std::optional<std::size_t>> earlierSameResults(const std::vector<Input> &inputs);

} // namespace commandline
