#pragma once

#include "media/render/labels.h"
#include "media/render/resultrecord.h"

#include <pybind11/pybind11.h>

namespace python {

namespace py = pybind11;

// A result's labels as NumPy structured arrays, one row per note or beat,
// with the fields and values of its labels files; None where not asked.
struct LabelArrays {
    py::object notes = py::none();
    py::object beats = py::none();
};

// The labels of a result at `rate`; a note's stem is named as the record's
// stems are ("ch01"), "" without stems. Made with the GIL held.
LabelArrays labelArrays(const media::Labels &labels, const media::ResultRecord &record, int rate, bool notes,
                        bool beats);

} // namespace python
