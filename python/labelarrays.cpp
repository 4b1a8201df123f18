/*
 * Turns a result's note and beat labels into NumPy structured arrays. labelArrays() builds the
 * tables asked for; notesArray() and beatsArray() describe each as a list of (name, NumPy type,
 * values) columns, whose numbers column() gathers row by row, and structured() allocates the table
 * and copies the columns in by field name. Everything here makes Python objects, so the GIL must
 * be held throughout, and nothing is kept between calls.
 */
#include "python/labelarrays.h"

#include "media/synth/stemlayout.h"

#include <pybind11/numpy.h>

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace python {

namespace {

// A column of numbers, one a row, taken from each row by `value`.
template<class Number, class Row, class Value>
py::array_t<Number> column(const std::vector<Row> &rows, Value value)
{
    // NumPy leaves this memory unset; the loop below writes rows.size() numbers through a plain
    // pointer, which works because a new one-dimensional array is contiguous.
    py::array_t<Number> numbers(py::ssize_t(rows.size()));
    Number *at = numbers.mutable_data();
    for (const Row &row : rows)
        *at++ = Number(value(row));
    return numbers;
}

// A fixed-width Unicode field wide enough for the longest of `texts`.
std::string textType(const std::vector<py::str> &texts)
{
    // Starting at 1 keeps the width positive with no texts or only empty ones: both give "U1".
    // len() counts characters, the unit of NumPy's U width, not UTF-8 bytes, so "Flûte" and "Piano
    // 2" give "U7".
    std::size_t widest = 1;
    for (const py::str &text : texts)
        widest = std::max(widest, std::size_t(py::len(text)));
    return "U" + std::to_string(widest);
}

py::str utf8(const QString &text)
{
    return py::str(text.toStdString());
}

// The structured array of `columns`: (name, NumPy type, values) each.
py::array structured(std::size_t rows, const std::vector<std::tuple<const char *, std::string, py::object>> &columns)
{
    const py::module_ numpy = py::module_::import("numpy");
    py::list fields;
    for (const auto &[name, type, values] : columns)
        fields.append(py::make_tuple(name, type));
    py::array table = numpy.attr("zeros")(rows, numpy.attr("dtype")(fields));
    // Each assignment copies a whole column, so every column needs `rows` values in the same row
    // order. NumPy cuts text longer than its field, hence textType() must be given the very names
    // the column draws from.
    for (const auto &[name, type, values] : columns)
        table[py::str(name)] = values;
    return table;
}

py::array notesArray(const media::Labels &labels, const media::ResultRecord &record, int rate)
{
    using media::NoteLabel;
    const std::vector<NoteLabel> &notes = labels.notes;
    // Names stored in a SoundFont, read as its files have them.
    std::vector<py::str> presetNames;
    // Notes refer to presets by index, so the names keep the order of labels.presets, one for
    // each, duplicates included.
    for (const std::string &name : labels.presets)
        presetNames.push_back(utf8(media::trackNameText(QByteArray::fromStdString(name))));
    std::vector<py::str> stemNames;
    for (const media::StemRecord &stem : record.stems)
        stemNames.push_back(utf8(stem.label));
    const py::str none("");
    py::list presets;
    py::list stems;
    for (const NoteLabel &note : notes) {
        // An index of -1, or one past the names, gives an empty text, so the list stays as long as
        // `notes`.
        presets.append(note.preset >= 0 && std::size_t(note.preset) < presetNames.size()
                           ? presetNames[std::size_t(note.preset)]
                           : none);
        stems.append(note.stem >= 0 && std::size_t(note.stem) < stemNames.size() ? stemNames[std::size_t(note.stem)]
                                                                                 : none);
    }
    // Converting to double before dividing keeps the fraction: frame 66150 at 44100 Hz is 1.5,
    // where integer division would give 1.
    const auto seconds = [rate](std::int64_t frame) { return double(frame) / rate; };
    return structured(
        notes.size(),
        {
            {"onset", "f8", column<double>(notes, [&](const NoteLabel &n) { return seconds(n.onset); })},
            {"offset", "f8", column<double>(notes, [&](const NoteLabel &n) { return seconds(n.offset); })},
            {"pedal_offset", "f8", column<double>(notes, [&](const NoteLabel &n) { return seconds(n.pedalOffset); })},
            {"onset_frame", "i8", column<std::int64_t>(notes, [](const NoteLabel &n) { return n.onset; })},
            {"offset_frame", "i8", column<std::int64_t>(notes, [](const NoteLabel &n) { return n.offset; })},
            {"pedal_offset_frame", "i8", column<std::int64_t>(notes, [](const NoteLabel &n) { return n.pedalOffset; })},
            {"pitch", "i4", column<std::int32_t>(notes, [](const NoteLabel &n) { return n.pitch; })},
            {"velocity", "i4", column<std::int32_t>(notes, [](const NoteLabel &n) { return n.velocity; })},
            {"channel", "i4", column<std::int32_t>(notes, [](const NoteLabel &n) { return n.channel; })},
            {"track", "i4", column<std::int32_t>(notes, [](const NoteLabel &n) { return n.track; })},
            {"program", "i4", column<std::int32_t>(notes, [](const NoteLabel &n) { return n.program; })},
            {"bank", "i4", column<std::int32_t>(notes, [](const NoteLabel &n) { return n.bank; })},
            {"preset", textType(presetNames), presets},
            {"drum", "?", column<bool>(notes, [](const NoteLabel &n) { return n.drum; })},
            {"stem", textType(stemNames), stems},
        });
}

py::array beatsArray(const std::vector<media::BeatLabel> &beats, int rate)
{
    using media::BeatLabel;
    // Both `time` and `frame` come from b.frame: the i8 field keeps it exact, while the f8 one
    // holds the quotient, such as 0.5 for frame 22050 at 44100 Hz.
    return structured(
        beats.size(),
        {
            {"time", "f8", column<double>(beats, [rate](const BeatLabel &b) { return double(b.frame) / rate; })},
            {"frame", "i8", column<std::int64_t>(beats, [](const BeatLabel &b) { return b.frame; })},
            {"bar", "i8", column<std::int64_t>(beats, [](const BeatLabel &b) { return b.bar; })},
            {"beat", "i4", column<std::int32_t>(beats, [](const BeatLabel &b) { return b.beat; })},
            {"numerator", "i4", column<std::int32_t>(beats, [](const BeatLabel &b) { return b.numerator; })},
            {"denominator", "i4", column<std::int32_t>(beats, [](const BeatLabel &b) { return b.denominator; })},
            {"bpm", "f8", column<double>(beats, [](const BeatLabel &b) { return b.bpm; })},
        });
}

} // namespace

LabelArrays labelArrays(const media::Labels &labels, const media::ResultRecord &record, int rate, bool notes,
                        bool beats)
{
    LabelArrays arrays;
    if (notes)
        arrays.notes = notesArray(labels, record, rate);
    if (beats)
        arrays.beats = beatsArray(labels.beats, rate);
    return arrays;
}

} // namespace python
