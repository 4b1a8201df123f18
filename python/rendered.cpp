/*
 * Hands a finished render to Python: the constructor turns the mix and the written stems into
 * NumPy arrays that own their buffers, and the sidecar's JSON into a dict. pcm() starts again from
 * the float mix on each call, quantises it with the GIL released, and wraps the new bytes in an
 * array by the same helper. The channel count therefore shapes every array made here.
 */
#include "python/rendered.h"

#include "media/wav/resultwriter.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace python {

namespace {

// An array of (frames, channels) over `storage`'s buffer, which the array
// takes: NumPy frees it with the array, nothing copied.
template<class Sample, class Stored>
py::array_t<Sample> owningArray(std::vector<Stored> &&storage, int channels)
{
    auto *owned = new std::vector<Stored>(std::move(storage));
    py::capsule owner(owned, [](void *p) { delete static_cast<std::vector<Stored> *>(p); });
    // Counts samples, not stored elements: 12 chars read as int16 are 6 samples, so 3 stereo
    // frames with a stride of 4 bytes.
    const auto samples = py::ssize_t(owned->size() * sizeof(Stored) / sizeof(Sample));
    const py::ssize_t frames = samples / channels;
    const auto frameStride = py::ssize_t(sizeof(Sample)) * channels;
    return py::array_t<Sample>({frames, py::ssize_t(channels)}, {frameStride, py::ssize_t(sizeof(Sample))},
                               reinterpret_cast<Sample *>(owned->data()), owner);
}

// Packed little-endian 24-bit samples, each as its 32-bit value.
std::vector<std::int32_t> unpacked24(const std::vector<char> &bytes)
{
    std::vector<std::int32_t> samples(bytes.size() / 3);
    const auto *in = reinterpret_cast<const std::uint8_t *>(bytes.data());
    for (std::size_t i = 0; i < samples.size(); ++i, in += 3) {
        // Bytes FF FF FF make 0xFFFFFF; the xor gives 0x7FFFFF and the subtraction -1. Bytes 00 00
        // 80 end at -8388608.
        const std::uint32_t value = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16;
        // The sign of the 24th bit, spread over the upper byte.
        samples[i] = std::int32_t(value ^ 0x800000u) - 0x800000;
    }
    return samples;
}

} // namespace

// m_audio is declared, and so initialised, before m_channels: it has to take its channel count
// from `format`.
Rendered::Rendered(media::RenderedAudio &&audio, const media::ResultRecord &record, const media::WavFormat &format,
                   const QByteArray &info, LabelArrays labels)
    : m_audio(owningArray<float>(std::move(audio.mix), format.channels))
    , m_rate(format.sampleRate)
    , m_channels(format.channels)
    , m_bits(format.bitsPerSample)
    , m_labels(std::move(labels))
{
    // The stems as the command line writes them: those silent are left out.
    for (std::size_t k = 0; k < record.stems.size() && k < audio.stems.size(); ++k) {
        if (record.stems[k].written)
            m_stems[py::str(record.stems[k].label.toStdString())] =
                owningArray<float>(std::move(audio.stems[k]), m_channels);
    }
    m_info = py::module_::import("json").attr("loads")(py::bytes(info.constData(), info.size()));
}

py::array Rendered::pcm(std::optional<int> size) const
{
    const int bits = size.value_or(m_bits);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw py::value_error(QStringLiteral("pcm demande 8, 16, 24 ou 32 bits, pas « %1 »").arg(bits).toStdString());
    // Pointer and shape are read before the GIL is released; the block below touches no Python
    // object.
    const float *samples = m_audio.data();
    const auto frames = std::size_t(m_audio.shape(0));
    std::vector<char> bytes;
    bool quantised = false;
    {
        py::gil_scoped_release released;
        quantised = bits == 32
            ? media::fullScaleInt32(samples, frames, m_channels, bytes)
            : media::quantisedSamples(samples, frames, media::WavFormat{m_channels, bits, m_rate}, bytes);
    }
    // Raised only here because the exception becomes a Python one: the flag carries the failure
    // out of the block without the GIL.
    if (!quantised)
        throw std::runtime_error("libsndfile n'a pas pu quantifier les échantillons");
    switch (bits) {
    case 8:
        return owningArray<std::uint8_t>(std::move(bytes), m_channels);
    case 16:
        return owningArray<std::int16_t>(std::move(bytes), m_channels);
    case 24:
        // NumPy has no three-byte integer, so these are widened: a stereo frame goes from 6 bytes
        // to 8.
        return owningArray<std::int32_t>(unpacked24(bytes), m_channels);
    default:
        return owningArray<std::int32_t>(std::move(bytes), m_channels);
    }
}

} // namespace python
