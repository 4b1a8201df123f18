#pragma once

#include "media/render/resultrecord.h"
#include "media/render/resultwriters.h"
#include "python/labelarrays.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <QByteArray>

#include <optional>

namespace python {

namespace py = pybind11;

// One file rendered: its mix and its stems as NumPy arrays of float samples,
// (frames, channels), which own the renderer's buffers; its measures as the
// sidecar has them. Made and used with the GIL held.
class Rendered {
public:
    // Takes the samples of `audio`, rendered for a result in `format`;
    // `info` is the sidecar's JSON text; `labels` its labels, as asked.
    Rendered(media::RenderedAudio &&audio, const media::ResultRecord &record, const media::WavFormat &format,
             const QByteArray &info, LabelArrays labels);

    const py::array_t<float> &audio() const { return m_audio; }
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    const py::dict &stems() const { return m_stems; }
    const py::dict &info() const { return m_info; }
    const py::object &notes() const { return m_labels.notes; }
    const py::object &beats() const { return m_labels.beats; }
    // The mix quantised to `bits` (none: the format's) as a result of that
    // size holds it: uint8 for 8 (unsigned, as WAV has it), int16 for 16,
    // int32 for 24 (the samples' own range) and for 32 (at full scale).
    py::array pcm(std::optional<int> bits) const;

private:
    py::array_t<float> m_audio;
    int m_rate;
    int m_channels;
    int m_bits;
    py::dict m_stems;
    py::dict m_info;
    LabelArrays m_labels;
};

} // namespace python
