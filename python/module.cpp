// The module `midiwav`: MIDI files rendered into NumPy arrays by the same
// renderer, with the same rules, as `midiwav --convert`.

#include "media/synth/librarylog.h"
#include "media/synth/synthesizer.h"
#include "python/rendered.h"
#include "python/renderer.h"

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;
using python::Rendered;
using python::Renderer;
using python::RendererKeywords;
using python::RenderMany;

namespace {

// Python source, run when the module is set up. Being a ValueError, Refused is also caught by a
// handler for usage errors. Only `text` goes to super().__init__, so str(e) is the reason's text
// alone and args is (text,). That is why __reduce__ is needed: default pickling would call
// Refused(text), which fails for want of `reason`; this one passes all three, so copies and
// exceptions sent between processes keep them.
constexpr const char *refusedClass = R"(
class Refused(ValueError):
    """A source that midiwav --convert would refuse, and why.

    reason: the code its --report line gives ("unreadable", "empty",
    "too_long", "too_many_stems"); text: the French reason, as the command
    line tells it; source: the source as it was given.
    """

    def __init__(self, text, reason, source=None):
        super().__init__(text)
        self.text = text
        self.reason = reason
        self.source = source

    def __reduce__(self):
        return (type(self), (self.text, self.reason, self.source))
)";

// The signature is written by hand, so its names, order and defaults must change together with the
// py::arg list of Renderer's constructor below: nothing checks one against the other.
constexpr const char *rendererDoc =
    R"(Renderer(soundfonts=None, rate=44100, channels=2, tail=0.5, normalize=None, stems=None, bits=16,
         notes=False, beats=False, transpose=None, tempo=None, reverb=None, chorus=None,
         random=None, seed=None, stem_loudness=None)

Renders MIDI files as midiwav --convert does, into NumPy arrays. The
SoundFont is loaded once, and shared by every render of this Renderer.

soundfonts: None (MIDIWAV_SOUNDFONT, else the system's General MIDI
    SoundFont, as --convert finds one), a path, or a list of paths stacked
    as --soundfont given several times: a preset comes from the first that
    has it.
rate: the samples' rate in Hz, from 8000 to 192000 (--rate).
channels: 1 (mono) or 2 (stereo) (--channels).
tail: seconds kept after the file's end, from 0 to 60, or "auto" (--tail).
normalize: None, "peak", "peak=-3", "loudness" or "loudness=-23"
    (--normalize).
stems: None, "channel" or "track": the stems of each file beside its mix
    (--stems).
bits: 8, 16, 24 or 32 (--bits): the size of the result info measures,
    normalize's gain is limited for and pcm() gives by default.
notes, beats: the result's notes and beats as NumPy structured arrays,
    Rendered.notes and Rendered.beats (--notes, --beats).
transpose: semitones, from -24 to 24; drum channels are left (--transpose).
tempo: the file played this many times faster, from 0.25 to 4 (--tempo).
reverb, chorus: FluidSynth's send level, from 0 to 1, or "off" (--reverb,
    --chorus).
random: what is drawn for each file from seed and its bytes, as
    --random takes it: "transpose=-2..2,tempo=0.9..1.1", "program=family",
    "soundfont" (one of the soundfonts, each played alone), "reverb=0..1".
seed: the draws' seed, an int from 0 to 2**64 - 1 (--seed); random needs it.
stem_loudness: with stems, each stem brought to this integrated loudness in
    LUFS, the mix their sum (--stem-loudness).

A value --convert would call a usage error raises ValueError with its
French text; a SoundFont that cannot be found or loaded raises OSError.)";

// The NUL byte tells contents from a path given as bytes: a file name cannot hold one, while a
// MIDI file's header states its length, 6, in four bytes, 00 00 00 06.
constexpr const char *renderDoc = R"(render(source) -> Rendered

Renders one MIDI file. source: a path (str, bytes or os.PathLike), or the
file's bytes (bytes holding a NUL byte, as every MIDI file does, bytearray,
memoryview). Rendering runs on a thread of its own, without the GIL; Ctrl-C
stops it and raises KeyboardInterrupt.

Raises midiwav.Refused for a file --convert would refuse, OSError (with
errno and the path) when the system refuses to read it.)";

// Failures come out as values, not raised, so a caller has to test each result, with
// isinstance(result, Exception) for instance, before using it as a Rendered.
constexpr const char *renderManyDoc = R"(render_many(sources, jobs=None) -> iterator of (source, result)

Renders every source on `jobs` threads (None: one per core; from 1 to
256), sharing this Renderer's SoundFont, as --jobs does. Yields
(source, result) in the order of `sources`; the result of a source that
cannot be rendered is the exception render() would raise for it
(midiwav.Refused, or OSError), so that one bad file never ends the loop.
Ctrl-C stops every thread and raises KeyboardInterrupt.)";

constexpr const char *renderedDoc = R"(One MIDI file rendered.

audio: numpy.float32 array (frames, channels), the mix before quantising.
rate: its rate in Hz; channels: its channels.
stems: dict from the stem's name as --convert names its file ("ch01",
    "tr03-Piano") to its float32 array, shaped as audio; the silent stems,
    which --convert does not write, are left out; empty without stems.
info: dict of what --sidecar writes beside the result: versions,
    SoundFonts with their SHA-256, format, source, frames, seconds,
    peak_dbfs, silent, clipped_samples and, normalised, gain_db,
    gain_limited, loudness_lufs; with stems, stem_files and each stem's
    loudness_gain_db under stem_loudness; the variety played and the values
    drawn (drawn) under random.
notes: with notes=True, a NumPy structured array, a row per note in onset
    order, as RESULT.notes.csv: onset, offset, pedal_offset (float64
    seconds), onset_frame, offset_frame, pedal_offset_frame (int64 frames),
    pitch, velocity, channel, track, program, bank, preset (the preset's
    name), drum (bool), stem (its name, as in stems; "" without stems).
    None otherwise.
beats: with beats=True, a row per beat, as RESULT.beats.csv: time
    (seconds), frame, bar, beat, numerator, denominator, bpm. None
    otherwise.)";

// NumPy has no 24-bit integer, so those samples sit in int32, from -8388608 to 8388607; the 8-bit
// ones are unsigned, with silence at 128.
constexpr const char *pcmDoc = R"(pcm(bits=None) -> numpy array (frames, channels)

The mix quantised as midiwav --convert writes it at that size (None: the
Renderer's bits, 16 unless told), with the same rate, channels and
options: int16 for 16 bits, int32 holding 24-bit
samples for 24, uint8 (unsigned, as WAV holds it) for 8. For 32, int32 at
full scale (--convert writes 32 bits as float: audio's samples).)";

} // namespace

// Runs when Python first imports the module. The name given here has to match the extension file's
// and the import in render() below. A C++ exception thrown on the way makes the import fail.
PYBIND11_MODULE(midiwav, m)
{
    // Each docstring opens with its own signature, as Python's own do.
    py::options options;
    // The setting lasts as long as `options` lives, here to the end of the function, and affects
    // only what is bound after it, so it has to come before the classes.
    options.disable_function_signatures();
    m.doc() = "MIDI files rendered into NumPy arrays, sample for sample as midiwav --convert writes them.";
    m.attr("__version__") = MIDIWAV_VERSION;
    m.attr("fluidsynth_version") = media::fluidSynthVersion();
    // With the module's dictionary as globals, the class statement puts Refused there, as
    // midiwav.Refused, and takes its __module__ from the dictionary's __name__; pickle looks the
    // class up by both.
    py::exec(refusedClass, m.attr("__dict__"));
    // FluidSynth's and GLib's own lines, held from now on and logged by the
    // renders, until the module goes.
    m.add_object(python::libraryLogAttribute,
                 py::capsule(new media::LibraryLog, [](void *held) { delete static_cast<media::LibraryLog *>(held); }));

    // No constructor is bound, so calling midiwav.Rendered() raises TypeError. The properties have
    // no setters: assigning to one raises AttributeError.
    py::class_<Rendered>(m, "Rendered", renderedDoc)
        .def_property_readonly("audio", &Rendered::audio, "numpy.float32 (frames, channels): the mix before quantising")
        .def_property_readonly("rate", &Rendered::rate, "The samples' rate, in Hz")
        .def_property_readonly("channels", &Rendered::channels, "1 (mono) or 2 (stereo)")
        .def_property_readonly("stems", &Rendered::stems, "dict: stem name -> numpy.float32, shaped as audio")
        .def_property_readonly("info", &Rendered::info, "dict: what --sidecar writes of this result")
        .def_property_readonly("notes", &Rendered::notes,
                               "numpy structured array: a row per note, as RESULT.notes.csv; None unless notes=True")
        .def_property_readonly("beats", &Rendered::beats,
                               "numpy structured array: a row per beat, as RESULT.beats.csv; None unless beats=True")
        .def("pcm", &Rendered::pcm, py::arg("bits") = py::none(), pcmDoc)
        .def("__repr__", [](const Rendered &r) {
            // The first dimension of `audio` is its frames: two seconds in stereo at 44100 Hz read
            // as 88200 frames, 44100 Hz, 2 channel(s).
            return "<midiwav.Rendered " + std::to_string(r.audio().shape(0)) + " frames, " + std::to_string(r.rate())
                + " Hz, " + std::to_string(r.channels()) + " channel(s)>";
        });

    // The object is its own iterator: a second loop over it goes on from where the first stopped
    // instead of starting again.
    py::class_<RenderMany>(m, "RenderMany", "The iterator of Renderer.render_many: (source, result) in order.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &RenderMany::next);

    // Most keywords arrive as plain py::object so that values of several types (None, a number,
    // "auto", a list) get through to the Renderer; pybind11 converts only `notes` and `beats`, to
    // bool. It pairs the py::arg names with the lambda's parameters by position.
    py::class_<Renderer>(m, "Renderer", rendererDoc)
        .def(py::init([](py::object soundfonts, py::object rate, py::object channels, py::object tail,
                         py::object normalize, py::object stems, py::object bits, bool notes, bool beats,
                         py::object transpose, py::object tempo, py::object reverb, py::object chorus,
                         py::object random, py::object seed, py::object stemLoudness) {
                 // The keywords are given by position, and nearly all share one type, so two
                 // swapped here would still compile. The new object belongs to its Python
                 // instance, which deletes it.
                 return new Renderer(RendererKeywords{soundfonts, rate, channels, tail, normalize, stems, bits, notes,
                                                      beats, transpose, tempo, reverb, chorus, random, seed,
                                                      stemLoudness});
             }),
             py::arg("soundfonts") = py::none(), py::arg("rate") = 44100, py::arg("channels") = 2,
             py::arg("tail") = 0.5, py::arg("normalize") = py::none(), py::arg("stems") = py::none(),
             py::arg("bits") = 16, py::arg("notes") = false, py::arg("beats") = false,
             py::arg("transpose") = py::none(), py::arg("tempo") = py::none(), py::arg("reverb") = py::none(),
             py::arg("chorus") = py::none(), py::arg("random") = py::none(), py::arg("seed") = py::none(),
             py::arg("stem_loudness") = py::none())
        .def("render", &Renderer::render, py::arg("source"), renderDoc)
        .def(
            "render_many",
            [](Renderer &renderer, const py::iterable &sources, const py::object &jobs) {
                // Python takes ownership of the iterator. keep_alive<0, 1> ties the Renderer (1,
                // self) to the returned object (0), so it lives at least as long as the iterator,
                // even in a loop over Renderer().render_many(files), where nothing else holds it.
                return new RenderMany(renderer, sources, jobs);
            },
            py::arg("sources"), py::arg("jobs") = py::none(), py::keep_alive<0, 1>(), renderManyDoc);

    // Each call makes a new Renderer and so loads the SoundFont again; for several files, one
    // Renderer kept by the caller loads it once.
    m.def(
        "render",
        [](const py::handle &source, const py::kwargs &options) {
            // Going through the Python class leaves the defaults and the check of names to its
            // constructor: an unknown option raises TypeError there, and a new keyword needs no
            // change here.
            py::object renderer = py::module_::import("midiwav").attr("Renderer")(**options);
            return renderer.attr("render")(source);
        },
        py::arg("source"),
        "render(source, **options) -> Rendered\n\nA Renderer made with these options and used once: "
        "see Renderer and Renderer.render.");
}
