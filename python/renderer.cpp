/*
 * Renders MIDI sources for Python with the command line's own options, refusals and wording. A
 * Renderer reads its keywords and loads the SoundFonts once; each source then becomes a job, whose
 * report is turned into either a Rendered or an exception object. render() runs one job and raises
 * that exception, while RenderMany runs a batch and gives refusals back as results, in the order
 * of the sources. Workers never touch Python objects: the calling thread polls them through
 * nextReports, taking the GIL back between waits to let signal handlers run.
 */
#include "python/renderer.h"

#include "commandline/batchplan.h"
#include "commandline/ledger.h"
#include "commandline/resultchoices.h"
#include "commandline/standarderror.h"
#include "conversion/textrules.h"
#include "media/files/filename.h"
#include "media/files/systemreason.h"
#include "media/render/resultwriters.h"
#include "python/keywords.h"
#include "python/rendered.h"

#include <chrono>
#include <string_view>
#include <thread>

namespace python {

namespace {

using media::ResultRenderer;

// How long the calling thread waits, the GIL released, before it looks for a
// signal again: a Ctrl-C is heeded within a few blocks.
constexpr auto waitStep = std::chrono::milliseconds(20);

// What the workers' screen found of a source.
struct Refusal {
    commandline::Outcome outcome;
    int error = 0;
};

// Raises an exception object already built, under its own type, so that its arguments reach the
// caller unchanged. The error must be set before error_already_set is constructed, which fetches
// it.
[[noreturn]] void raise(const py::object &exception)
{
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

py::str text(const QString &value)
{
    return py::str(value.toStdString());
}

// A path's bytes, as os.fsencode gives them: a TypeError for anything that
// names no path. A NUL byte would cut the name short at the system's call,
// naming another file.
QString pathOf(const py::handle &given)
{
    // os.fsencode turns a str's surrogate escapes back into the raw bytes they stand for, so a
    // name that is not UTF-8 still finds its file.
    const std::string bytes = py::bytes(py::module_::import("os").attr("fsencode")(given));
    if (bytes.find('\0') != std::string::npos)
        throw py::value_error(QStringLiteral("un chemin ne contient pas d'octet nul").toStdString());
    return media::pathFromBytes(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// A keyword's values as its option takes them: None gives none, a list or a
// tuple one each; a path as its bytes (os.fsencode), anything else as str()
// writes it.
QStringList valueTexts(const py::handle &value)
{
    QStringList texts;
    if (value.is_none())
        return texts;
    // Nested sequences are flattened and a None inside adds nothing: ["a.sf2", None, 3] gives
    // "a.sf2" and "3".
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        for (const py::handle item : value)
            texts += valueTexts(item);
        return texts;
    }
    // Every str takes this way, whether or not its keyword is a path, so a NUL character in one
    // raises ValueError.
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)
        || py::isinstance(value, py::module_::import("os").attr("PathLike"))) {
        texts.append(pathOf(value));
        return texts;
    }
    texts.append(QString::fromStdString(std::string(py::str(value))));
    return texts;
}

// An option that takes no value: given once when true.
QStringList flagTexts(bool given)
{
    // One empty text means the option is present without a value; an empty list means it was not
    // given.
    return given ? QStringList{QString()} : QStringList();
}

// Waits for the renderer's next reports, the GIL released. A signal whose
// handler raises (Ctrl-C's KeyboardInterrupt) cancels every job and raises
// once they have all ended.
std::vector<ResultRenderer::Report> nextReports(ResultRenderer &renderer)
{
    std::vector<ResultRenderer::Report> reports;
    {
        py::gil_scoped_release released;
        reports = renderer.waitForReports(waitStep);
    }
    // Needs the GIL, as it may run Python handlers. Reports already collected in this round are
    // dropped when a handler raises.
    if (PyErr_CheckSignals() != 0) {
        // Takes the pending exception out of the interpreter, to be thrown again once the jobs
        // have ended.
        const py::error_already_set interrupted;
        renderer.cancel();
        {
            // The GIL is released again for the wait, and taken back before the throw, which
            // copies a Python exception.
            py::gil_scoped_release released;
            while (!renderer.finished())
                renderer.waitForReports(waitStep);
        }
        throw interrupted;
    }
    return reports;
}

// The outcome's code and French text, as the report gives them.
commandline::Reason reasonOf(commandline::Outcome outcome, int error)
{
    // A booking filled just enough to get its words from the function the command line uses, so
    // both say the same.
    commandline::Booking booking;
    booking.outcome = outcome;
    booking.error = error;
    return commandline::reasonOf(booking, 0);
}

py::object refusalOf(const Source &source, commandline::Outcome outcome, int error)
{
    const commandline::Reason reason = reasonOf(outcome, error);
    // OSError called with an error number picks its own subclass: ENOENT gives a
    // FileNotFoundError, with the caller's object as its filename.
    if (outcome == commandline::Outcome::SourceError)
        return py::handle(PyExc_OSError)(error, text(reason.text), source.given);
    return py::module_::import("midiwav").attr("Refused")(text(reason.text), text(reason.code), source.given);
}

// Builds the exception without raising it, as refusalOf does: the callers of outcomeOf decide what
// to do with it.
py::object failureOf(const QString &why)
{
    return py::handle(PyExc_RuntimeError)(text(why));
}

std::vector<media::LibraryLog::Line> libraryLines()
{
    const py::capsule held = py::module_::import("midiwav").attr(libraryLogAttribute);
    return static_cast<media::LibraryLog *>(held.get_pointer())->take();
}

} // namespace

void logLibraryLines()
{
    const std::vector<media::LibraryLog::Line> lines = libraryLines();
    // Leaves before the logging module is looked up, the usual case when the libraries said
    // nothing.
    if (lines.empty())
        return;
    const py::object logger = py::module_::import("logging").attr("getLogger")("midiwav");
    // The line is the whole message, with no arguments, so logging does not read a "%" in it as a
    // format.
    for (const media::LibraryLog::Line &line : lines)
        logger.attr("warning")(text(commandline::libraryLine(line)));
}

// For bytes, the NUL alone decides: b"song.mid" is a path, while b"MThd\0\0\0\x06" is a file's
// contents.
Source sourceOf(const py::handle &given)
{
    Source source;
    source.given = py::reinterpret_borrow<py::object>(given);
    bool contents = PyByteArray_Check(given.ptr()) || PyMemoryView_Check(given.ptr());
    if (PyBytes_Check(given.ptr()))
        contents =
            std::string_view(PyBytes_AS_STRING(given.ptr()), std::size_t(PyBytes_GET_SIZE(given.ptr()))).find('\0')
            != std::string_view::npos;
    if (contents) {
        Py_buffer view;
        // Asks for one contiguous block: a memoryview with a step, such as view[::2], raises
        // BufferError here.
        if (PyObject_GetBuffer(given.ptr(), &view, PyBUF_CONTIG_RO) != 0)
            throw py::error_already_set();
        const auto *bytes = static_cast<const std::uint8_t *>(view.buf);
        // Copied, because workers read it without the GIL while Python code may change a
        // bytearray. The view is then released, which lets a bytearray be resized again.
        source.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + view.len);
        PyBuffer_Release(&view);
        return source;
    }
    // Resolved when the source is taken rather than when a worker opens it, which may be much
    // later in a batch.
    source.path = media::absolutePath(pathOf(given));
    return source;
}

Renderer::Renderer(const RendererKeywords &keywords)
{
    // Each keyword becomes the texts its option would have on the command line, so one reader
    // checks both; None becomes an empty list.
    const std::vector<KeywordValues> given = {
        {"soundfonts", valueTexts(keywords.soundfonts)},
        {"rate", valueTexts(keywords.rate)},
        {"channels", valueTexts(keywords.channels)},
        {"tail", valueTexts(keywords.tail)},
        {"normalize", valueTexts(keywords.normalize)},
        {"stems", valueTexts(keywords.stems)},
        {"bits", valueTexts(keywords.bits)},
        {"notes", flagTexts(keywords.notes)},
        {"beats", flagTexts(keywords.beats)},
        {"transpose", valueTexts(keywords.transpose)},
        {"tempo", valueTexts(keywords.tempo)},
        {"reverb", valueTexts(keywords.reverb)},
        {"chorus", valueTexts(keywords.chorus)},
        {"random", valueTexts(keywords.random)},
        {"seed", valueTexts(keywords.seed)},
        {"stem_loudness", valueTexts(keywords.stemLoudness)},
    };
    // An empty reason means success, here and in the checks below. Bad keywords raise ValueError
    // before any SoundFont is loaded.
    if (const QString why = readKeywords(given, m_options); !why.isEmpty())
        throw py::value_error(why.toStdString());
    // The default template's format (--format s1644) with the options over
    // it: its bits (16 unless told) are those the measures and the gain are
    // taken for.
    const media::WavFormat templateFormat;
    m_format = commandline::resultFormat(templateFormat, m_options.result);
    if (const QString why = media::formatProblem(m_format); !why.isEmpty())
        throw py::value_error(why.toStdString());
    m_tail = commandline::renderTail(m_options.result.tail);
    // Declared outside the block so that the reason found without the GIL can be raised once it is
    // held again.
    QString why;
    {
        // Loaded and hashed once, whatever it costs, without the GIL.
        py::gil_scoped_release released;
        // The order matters: factory() dereferences what loadSoundFonts fills, so the setup is
        // made only when the loading succeeded.
        why = commandline::loadSoundFonts(m_options, m_soundFonts);
        if (why.isEmpty())
            why = commandline::makeRenderingSetup(m_setup, m_options, m_format, templateFormat, factory(),
                                                  soundFontChoices());
    }
    if (!why.isEmpty()) {
        // The reason is raised: the libraries' own words about it are dropped.
        libraryLines();
        raise(py::handle(PyExc_OSError)(text(why)));
    }
    // The loading succeeded, so what the libraries said meanwhile becomes warnings.
    logLibraryLines();
}

ResultRenderer::Job Renderer::jobOf(const Source &source) const
{
    ResultRenderer::Job job;
    job.source = source.path;
    job.bytes = source.bytes;
    // Names the result and its stems as --convert would, for their records.
    if (!source.path.isEmpty())
        job.result = conversion::resultName(media::fileNameOf(source.path)).value_or(QString());
    commandline::renderAsAsked(job, m_options, m_format, m_tail);
    // Shared, so the copy of the job a worker holds fills the very object that outcomeOf later
    // reads. Each job needs its own, or two renders would write into the same buffers.
    job.memory = std::make_shared<media::RenderedAudio>();
    return job;
}

// Called by the renderer's threads, which do not hold the GIL: it must use no Python object, hence
// a plain Refusal that refusalOf turns into an exception later.
std::any Renderer::screen(std::size_t, const ResultRenderer::Job &, const ResultRenderer::SourceRead &read)
{
    if (const std::optional<commandline::Outcome> refusal = commandline::sourceRefusal(read))
        return Refusal{*refusal, read.error};
    // An empty verdict refuses nothing.
    return {};
}

// Returns the exception instead of raising it, and tells through `ending` which kind of result it
// is. A saved job's samples are moved out of job.memory, so this can be called only once for a
// job.
py::object Renderer::outcomeOf(const Source &source, ResultRenderer::Job &job, ResultRenderer::Report &report,
                               Ending &ending) const
{
    using commandline::Outcome;
    // The value for the refusing cases below, which return without setting it; the others
    // overwrite it.
    ending = Ending::Refused;
    switch (report.outcome) {
    case ResultRenderer::Outcome::Saved:
        ending = Ending::Rendered;
        return py::cast(
            Rendered(std::move(*job.memory), report.record, m_format, commandline::sidecarText(*m_setup, report.record),
                     labelArrays(report.labels, report.record, m_format.sampleRate, m_options.notes, m_options.beats)));
    case ResultRenderer::Outcome::Screened: {
        // The type must be exactly the one screen() stored, or the cast throws std::bad_any_cast.
        const auto &refusal = std::any_cast<const Refusal &>(report.verdict);
        return refusalOf(source, refusal.outcome, refusal.error);
    }
    case ResultRenderer::Outcome::Unreadable:
        // With an error number the system could not read the file, and the caller gets an OSError;
        // without one the contents are at fault, and it gets a Refused.
        return refusalOf(source, report.error ? Outcome::SourceError : Outcome::Unreadable, report.error.value());
    case ResultRenderer::Outcome::TooManyStems:
        return refusalOf(source, Outcome::TooManyStems, 0);
    case ResultRenderer::Outcome::NoSynthesizer:
        ending = Ending::Failed;
        return failureOf(reasonOf(Outcome::NoSynthesizer, 0).text);
    case ResultRenderer::Outcome::NotWritten:
    case ResultRenderer::Outcome::TimedOut:
        // Nothing is written: FluidSynth or the resampler failed.
        ending = Ending::Failed;
        return failureOf(QStringLiteral("rendu impossible : %1").arg(media::systemReason(report.error.value())));
    // No report of its own kind to tell: both leave the switch and end as an interruption, which
    // counts as a failure.
    case ResultRenderer::Outcome::Cancelled:
    case ResultRenderer::Outcome::NotStarted:
        break;
    }
    ending = Ending::Failed;
    return failureOf(reasonOf(Outcome::Interrupted, 0).text);
}

py::object Renderer::render(const py::handle &given)
{
    const Source source = sourceOf(given);
    ResultRenderer::Job job = jobOf(source);
    std::optional<ResultRenderer::Report> report;
    {
        // One job on one thread. The lambda returns a copy of `job`, but the copy shares its
        // memory. The inner block destroys the renderer before the samples are moved out.
        ResultRenderer renderer(
            factory(), 1, [&job](std::size_t) { return job; }, 1, {}, &Renderer::screen, soundFontChoices());
        // A wait may end after its 20 ms with no report, so this goes round until the single one
        // has come.
        while (!report) {
            for (ResultRenderer::Report &r : nextReports(renderer))
                report = std::move(r);
        }
    }
    // Before the outcome is looked at, so the warnings are logged even when the file is refused.
    logLibraryLines();
    Ending ending = Ending::Failed;
    py::object outcome = outcomeOf(source, job, *report, ending);
    if (ending != Ending::Rendered)
        raise(outcome);
    return outcome;
}

// Reads the iterable to its end before rendering starts, so a source of the wrong type raises here
// and not halfway through. The Renderer is held by reference and must outlive this object.
RenderMany::RenderMany(Renderer &renderer, const py::iterable &sources, const py::object &jobs)
    : m_renderer(renderer)
    , m_jobs(std::make_shared<std::vector<ResultRenderer::Job>>())
{
    commandline::Options options;
    // Read by the same keyword reader, so `jobs` is checked as the command line's option is.
    if (const QString why = readKeywords({{"jobs", valueTexts(jobs)}}, options); !why.isEmpty())
        throw py::value_error(why.toStdString());
    for (const py::handle given : sources) {
        m_sources.push_back(sourceOf(given));
        m_jobs->push_back(renderer.jobOf(m_sources.back()));
    }
    // hardware_concurrency() may return 0 when the count is unknown, hence at least one: with no
    // `jobs` given, a machine reporting 8 gets 8 threads.
    const int threads = options.jobs > 0 ? options.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    // The lambda shares ownership of the list, which therefore lives as long as the renderer may
    // ask for a job. Its size must not change from here on.
    const std::shared_ptr<const std::vector<ResultRenderer::Job>> listed = m_jobs;
    m_running = std::make_unique<ResultRenderer>(
        renderer.factory(), listed->size(), [listed](std::size_t i) { return (*listed)[i]; }, threads,
        ResultRenderer::TimeLimit{}, &Renderer::screen, renderer.soundFontChoices());
}

py::tuple RenderMany::next()
{
    // Also reached after a failure or a Ctrl-C, which reset m_running: the iteration then stays
    // ended, whatever sources remain.
    if (!m_running || m_next >= m_sources.size()) {
        m_running.reset();
        throw py::stop_iteration();
    }
    // Reports come in the order the jobs end. If job 2 ends first while m_next is 0, its report
    // waits in the map and the loop goes on until 0 is there.
    while (m_ended.count(m_next) == 0) {
        try {
            for (ResultRenderer::Report &r : nextReports(*m_running))
                m_ended.emplace(r.job, std::move(r));
        } catch (...) {
            // Ends the batch, so that a later call stops the iteration instead of waiting on
            // cancelled jobs.
            m_running.reset();
            throw;
        }
    }
    logLibraryLines();
    // Advanced before the result is built, so a source whose result throws is not given a second
    // time.
    const std::size_t index = m_next++;
    // Taken out of the map, so the report is freed when this call returns instead of piling up
    // over a long batch.
    auto ended = m_ended.extract(index);
    ResultRenderer::Job &job = (*m_jobs)[index];
    Renderer::Ending ending = Renderer::Ending::Failed;
    py::object result = m_renderer.outcomeOf(m_sources[index], job, ended.mapped(), ending);
    // Its worker is done with it: its bytes and samples go with its result.
    job.bytes.reset();
    job.memory.reset();
    // Moved only after outcomeOf, which puts the same object in a refusal. The batch then no
    // longer keeps the caller's object alive.
    py::object given = std::move(m_sources[index].given);
    m_sources[index].bytes.reset();
    // A failure ends the whole batch and is raised; a refusal goes on below as the source's
    // result, and the next call continues with the source after it.
    if (ending == Renderer::Ending::Failed) {
        m_running.reset();
        raise(result);
    }
    return py::make_tuple(given, result);
}

} // namespace python
