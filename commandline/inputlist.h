#pragma once

#include "commandline/report.h"
#include "media/synth/stemlayout.h"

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
    // that cannot be read, a path holding a NUL byte, a path outside the
    // base); no code otherwise.
    Reason problem;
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
// to folders met inside are not followed, so no walk can loop; a link whose
// target cannot be reached is an input all the same, refused later as a
// missing file is. Without `recursive`, a folder is an input like any other,
// refused later.
//
// With a `base` folder, each input's result keeps the path of its source
// relative to `base` (a folder walked, its own path and then the tree under
// it); an input not under `base` is refused. Both are compared as the program
// opens its sources: made absolute against the current folder, ".", ".." and
// doubled "/" taken out by their text alone (no link followed), then byte for
// byte, a whole name at a time.
std::vector<Input> gatherInputs(const QStringList &paths, bool recursive, const QString &base = {});

// An input refused because another one before it in the whole list would give
// one of the same names: `earlier` is its position, `name` that name, under
// the output folder.
struct SameResult {
    std::size_t earlier;
    QString name;
    bool operator==(const SameResult &) const = default;
};

// For each input, the earlier one it would clash with, whatever becomes of
// either; nothing for an input that may go on. An input claims its result's
// name, `extension` given, and with `stems` every name its stems may have
// (all sixteen channels, any track): the first input of the list to claim a
// name keeps it. An input refused here, or refused while gathering, claims
// nothing. Decided from the names alone, so that every share of a list agrees.
std::vector<std::optional<SameResult>> earlierSameResults(const std::vector<Input> &inputs, const QString &extension,
                                                          media::StemMode stems);

} // namespace commandline
