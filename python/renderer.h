#pragma once

#include "commandline/batchplan.h"
#include "commandline/options.h"
#include "commandline/sidecar.h"
#include "media/render/resultrenderer.h"
#include "media/render/resulttail.h"
#include "media/synth/synthfactory.h"
#include "media/wav/wavformat.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace python {

namespace py = pybind11;

// What the caller gave to render: a path, or a MIDI file's bytes.
struct Source {
    py::object given;
    QString path; // empty for bytes
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// The options of a Renderer, as its keywords gave them.
struct RendererKeywords {
    py::object soundfonts;
    py::object rate;
    py::object channels;
    py::object tail;
    py::object normalize;
    py::object stems;
    py::object bits;
    bool notes;
    bool beats;
    py::object transpose;
    py::object tempo;
    py::object reverb;
    py::object chorus;
    py::object random;
    py::object seed;
    py::object stemLoudness;
};

// A SoundFont loaded once, and the options every file is rendered with, as
// `--convert` takes them: the renderer of media/render on threads of its own,
// which run without the GIL while the calling thread waits for them in small
// steps, heeding signals.
class Renderer {
public:
    explicit Renderer(const RendererKeywords &keywords);

    // The file rendered: a Rendered, or raises what refused it.
    py::object render(const py::handle &source);

    // How a source ended: rendered, refused (render() raises it, render_many
    // gives it as the source's result) or failed (raised by both).
    enum class Ending { Rendered, Refused, Failed };
    // The job of a source and what its report comes to: a Rendered, or the
    // exception that tells why it was not.
    media::ResultRenderer::Job jobOf(const Source &source) const;
    py::object outcomeOf(const Source &source, media::ResultRenderer::Job &job, media::ResultRenderer::Report &report,
                         Ending &ending) const;
    // What the workers judge a source by once read: the command line's refusals.
    static std::any screen(std::size_t, const media::ResultRenderer::Job &,
                           const media::ResultRenderer::SourceRead &read);

    media::SynthFactory &factory() { return *m_soundFonts.first; }
    // With random="soundfont": every SoundFont a file may draw; empty otherwise.
    std::vector<media::SynthFactory *> soundFontChoices() const { return m_soundFonts.choices(); }

private:
    commandline::Options m_options;
    media::WavFormat m_format;
    media::Tail m_tail;
    commandline::SoundFontFactories m_soundFonts;
    std::optional<commandline::RenderingSetup> m_setup;
};

// The results of Renderer::render_many, in the order of the sources, each as
// (source, result); those that end early wait here for their turn.
class RenderMany {
public:
    RenderMany(Renderer &renderer, const py::iterable &sources, const py::object &jobs);

    py::tuple next();

private:
    Renderer &m_renderer;
    std::vector<Source> m_sources;
    std::shared_ptr<std::vector<media::ResultRenderer::Job>> m_jobs;
    std::unique_ptr<media::ResultRenderer> m_running;
    std::map<std::size_t, media::ResultRenderer::Report> m_ended;
    std::size_t m_next = 0;
};

// The module's one hold on the libraries' own lines (media::LibraryLog), for
// its lifetime, as the attribute that names it.
inline constexpr const char *libraryLogAttribute = "_library_log";

// The libraries' lines held since the last call, as warnings of the logger
// "midiwav", in the words the command line tells them with.
void logLibraryLines();

// The path or the bytes of a source: str, bytes or os.PathLike name a file;
// bytearray, memoryview and bytes holding a NUL byte (which no path holds,
// and every MIDI file does) are the file's bytes.
Source sourceOf(const py::handle &given);

} // namespace python
