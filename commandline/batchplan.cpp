/*
 * Settles what a batch will do, then answers for its inputs one position at a time.
 * BatchPlan::make gathers the inputs, picks this share, works out format and output folder, loads
 * the SoundFonts and, if asked, records the rendering setup, stopping at the first problem.
 * Afterwards jobAt names a source and its result, and screen judges the source once it has been
 * read; both are const and work from what make stored. A position counts within m_share, whose
 * values index m_inputs and m_sameResults.
 */
#include "commandline/batchplan.h"

#include "commandline/resultchoices.h"
#include "commandline/shard.h"
#include "commandline/soundfonts.h"
#include "commandline/standarderror.h"
#include "conversion/programfolders.h"
#include "conversion/textrules.h"
#include "media/files/filechecks.h"
#include "media/files/filename.h"
#include "media/files/systemreason.h"
#include "media/synth/enginerate.h"
#include "media/synth/librarylog.h"
#include "media/synth/midisequence.h"
#include "media/synth/soundfont.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/stemlayout.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"

#include <QDir>

#include <filesystem>

namespace commandline {

namespace {

// `error` stays 0 for verdicts that do not come from a system call.
Verdict verdictOf(Outcome outcome, int error = 0)
{
    Verdict verdict;
    verdict.outcome = outcome;
    verdict.error = error;
    return verdict;
}

} // namespace

std::optional<RenderingSetup> renderingSetup(const Options &options, const media::WavFormat &format,
                                             const media::WavFormat &templateFormat, const media::SynthFactory &factory)
{
    const std::shared_ptr<const media::SoundFontFile> soundFont = factory.soundFontFile();
    // A missing file and one that cannot be hashed both end as an empty hash, hence no setup.
    const QByteArray hash = soundFont ? soundFont->sha256() : QByteArray();
    if (hash.isEmpty())
        return std::nullopt;
    // Initialised by position, so this order must follow the fields of RenderingSetup. The
    // template's name is recorded only while the format is still the template's own; once an
    // option such as --rate changes it, the name is left empty and the format alone describes the
    // result.
    return RenderingSetup{QStringLiteral(MIDIWAV_VERSION),
                          QString::fromStdString(media::fluidSynthVersion()),
                          media::absolutePath(factory.search().path),
                          hash,
                          format == templateFormat ? options.format : QString(),
                          format,
                          {},
                          tailText(options.result.tail),
                          normalizationText(options.result.normalization),
                          media::stemModeName(options.stems),
                          options.notes,
                          options.beats,
                          options.variation,
                          options.draw,
                          options.stemLoudness};
}

QString makeRenderingSetup(std::optional<RenderingSetup> &setup, const Options &options, const media::WavFormat &format,
                           const media::WavFormat &templateFormat, const media::SynthFactory &factory,
                           const std::vector<media::SynthFactory *> &choices)
{
    // Assigns, then tests the optional just assigned.
    if (!(setup = renderingSetup(options, format, templateFormat, factory)))
        return QStringLiteral("SoundFont illisible : %1").arg(factory.search().path);
    // Both calls complete the setup and return the path that could not be read, empty on success.
    // Without choices the SoundFonts form one stack in `factory`.
    if (const QString unreadable =
            choices.empty() ? recordSoundFontStack(*setup, factory) : recordSoundFontChoices(*setup, choices);
        !unreadable.isEmpty()) {
        // Drops the half-completed setup, so that no sidecar can be written or compared from it.
        setup.reset();
        return QStringLiteral("SoundFont illisible : %1").arg(unreadable);
    }
    return {};
}

std::optional<Outcome> sourceRefusal(const media::ResultRenderer::SourceRead &read)
{
    using Failure = media::WholeFile::Failure;
    if (read.failure == Failure::System)
        return Outcome::SourceError;
    // Not a regular file, or too big to be a MIDI file.
    if (read.failure != Failure::None)
        return Outcome::Unreadable;
    // No sequence means the bytes did not parse as MIDI; judgeSource then gets no length, which
    // differs from a length of 0.
    const std::optional<qint64> lengthMs =
        read.sequence ? std::optional<qint64>(read.sequence->lengthMs) : std::nullopt;
    switch (conversion::judgeSource(qint64(read.size), lengthMs)) {
    case conversion::SourceVerdict::Accepted:
        return std::nullopt;
    case conversion::SourceVerdict::Unreadable:
        return Outcome::Unreadable;
    case conversion::SourceVerdict::Empty:
        return Outcome::Empty;
    case conversion::SourceVerdict::TooLong:
        return Outcome::TooLong;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a verdict is added.
    return Outcome::Unreadable;
}

QString soundFontStateProblem(media::SynthFactory &factory)
{
    // Blocks until the factory has settled, so loadSoundFonts needs no wait of its own.
    switch (factory.waitUntilSettled()) {
    case media::SoundFontState::Missing:
        return QStringLiteral("aucune SoundFont trouvée (cherchée : %1)")
            .arg(factory.search().lookedAt.join(QStringLiteral(", ")));
    case media::SoundFontState::Unusable:
        // The kind is added in brackets only when refusedKind recognises the file.
        if (const QString kind = media::refusedKind(factory.unusable()); !kind.isEmpty())
            return QStringLiteral("SoundFont inutilisable : %1 (%2)").arg(factory.unusable(), kind);
        return QStringLiteral("SoundFont inutilisable : %1").arg(factory.unusable());
    case media::SoundFontState::Loading:
    case media::SoundFontState::Loaded:
        break;
    }
    return {};
}

std::vector<media::SynthFactory *> SoundFontFactories::choices() const
{
    // Also the case when a draw was asked with a single SoundFont: there is nothing to choose
    // between, and `first` plays.
    if (others.empty())
        return {};
    // Plain pointers: the factories stay owned by this struct and must outlive the list.
    std::vector<media::SynthFactory *> all{first.get()};
    for (const std::unique_ptr<media::SynthFactory> &other : others)
        all.push_back(other.get());
    return all;
}

QString loadSoundFonts(const Options &options, SoundFontFactories &factories)
{
    if (const QString why = givenSoundFontProblem(options.soundFonts); !why.isEmpty())
        return why;
    // With a SoundFont drawn for each file, each plays alone and none is
    // stacked.
    const bool drawsSoundFont = options.draw && options.draw->soundFont;
    // Given A, B and C, a draw puts A here and B and C in `others`; otherwise all three are
    // stacked here. mid(0, 1) of an empty list is an empty list, so giving no SoundFont works in
    // both cases.
    factories.first = std::make_unique<media::SynthFactory>(
        soundFontSearch(drawsSoundFont ? options.soundFonts.mid(0, 1) : options.soundFonts), media::engineSampleRate);
    if (const QString why = soundFontStateProblem(*factories.first); !why.isEmpty())
        return why;
    for (const QString &path : drawsSoundFont ? options.soundFonts.mid(1) : QStringList()) {
        factories.others.push_back(
            std::make_unique<media::SynthFactory>(soundFontSearch({path}), media::engineSampleRate));
        // Each factory is waited for before the next is made, and the first problem ends the
        // loading.
        if (const QString why = soundFontStateProblem(*factories.others.back()); !why.isEmpty())
            return why;
    }
    return {};
}

// The options are kept by reference and must outlive the plan.
BatchPlan::BatchPlan(const Options &options)
    : m_options(options)
{
}

// Defined here, where SynthFactory is a complete type, as destroying the unique_ptrs requires; the
// header only forward-declares it.
BatchPlan::~BatchPlan() = default;

std::unique_ptr<BatchPlan> BatchPlan::make(const Options &options, const QString &programDirectory,
                                           StandardError &messages, media::LibraryLog &libraryLog, int &exitStatus)
{
    // Failure is assumed from the start, so an early return needs to set the status only when it
    // differs, as the format problem does with ExitUsage.
    exitStatus = ExitSomeFailed;
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<BatchPlan> plan(new BatchPlan(options));

    // The whole list, in every share alike: the files given, then those of the
    // lists, folders walked.
    QStringList paths = options.files;
    for (const QString &list : options.filesFrom) {
        // Appends to `paths`. One unreadable list stops the batch rather than leaving its files
        // out.
        if (const QString why = readPathList(list, options.nullSeparated, paths); !why.isEmpty()) {
            messages.line(QStringLiteral("impossible de lire la liste %1 : %2")
                              .arg(list == QStringLiteral("-") ? QStringLiteral("de l'entrée standard") : list, why));
            return nullptr;
        }
    }
    // Inputs with a problem stay in the list, so they keep their position and are reported like
    // the others.
    plan->m_inputs = gatherInputs(paths, options.recursive, options.base);
    for (std::size_t i = 0; i < plan->m_inputs.size(); ++i) {
        // Shares are cut by position in the whole list, so runs given different lists would not
        // divide the work properly.
        if (inShard(i, options.shard))
            plan->m_share.push_back(i);
    }

    // No separator is added after chsamp, which must therefore end with one.
    const QString templatePath = programFolders(programDirectory).directories.chsamp + QStringLiteral("EchWav/")
        + options.format + QStringLiteral(".wav");
    const std::optional<media::WavFileInfo> templateInfo = media::readWavTemplate(templatePath);
    if (!templateInfo) {
        messages.line(QStringLiteral("modèle introuvable ou illisible : %1").arg(templatePath));
        return nullptr;
    }
    // The template's format with --rate, --bits, --channels and --type laid over it.
    plan->m_templateFormat = templateInfo->format;
    plan->m_format = resultFormat(templateInfo->format, options.result);
    if (const QString why = media::formatProblem(plan->m_format); !why.isEmpty()) {
        messages.line(QStringLiteral("ces résultats ne peuvent pas s'écrire : %1").arg(why));
        exitStatus = ExitUsage;
        return nullptr;
    }
    plan->m_extension = media::extensionOf(plan->m_format.container);
    // Looks at the whole list, not just this share, so a name claimed by an input of another share
    // is seen here too.
    plan->m_sameResults = earlierSameResults(plan->m_inputs, plan->m_extension, options.stems);
    plan->m_tail = renderTail(options.result.tail);

    // A result named by --output-file has Anom.log beside it.
    plan->m_outputFile = options.outputFile.isEmpty() ? QString() : media::absolutePath(options.outputFile);
    // --output-file wins over --output, and the current folder serves when neither is given. A
    // result file out/x.wav makes "out", as an absolute path, the output folder.
    plan->m_output = !plan->m_outputFile.isEmpty()
        ? media::folderOf(plan->m_outputFile)
        : QDir(options.output.isEmpty() ? QDir::currentPath() : options.output).absolutePath();
    if (const QString why = media::outputFolderProblem(plan->m_output); !why.isEmpty()) {
        messages.line(QStringLiteral("impossible d'écrire dans le dossier de sortie %1 : %2").arg(plan->m_output, why));
        return nullptr;
    }

    // Loaded once for every conversion.
    if (const QString why = loadSoundFonts(options, plan->m_soundFonts); !why.isEmpty()) {
        messages.line(why);
        return nullptr;
    }
    // The return above comes first when loading fails, so the library's own lines are passed on
    // only after success.
    messages.tell(libraryLog);
    if (options.sidecar) {
        if (const QString why = makeRenderingSetup(plan->m_setup, options, plan->m_format, plan->m_templateFormat,
                                                   plan->factory(), plan->soundFontChoices());
            !why.isEmpty()) {
            messages.line(why);
            return nullptr;
        }
    }
    exitStatus = ExitSuccess;
    return plan;
}

// Leaves source, result and verdict alone; those are the caller's to set.
void renderAsAsked(media::ResultRenderer::Job &job, const Options &options, const media::WavFormat &format,
                   const media::Tail &tail)
{
    job.format = format;
    job.stems = options.stems;
    job.tail = tail;
    job.normalization = options.result.normalization;
    job.notes = options.notes;
    job.beats = options.beats;
    job.variation = options.variation;
    job.draw = options.draw;
    job.stemLoudness = options.stemLoudness;
}

std::vector<media::SynthFactory *> BatchPlan::soundFontChoices() const
{
    return m_soundFonts.choices();
}

media::ResultRenderer::Job BatchPlan::jobAt(std::size_t position) const
{
    // With m_share holding {1, 4}, position 1 is input 4 of the whole list.
    const Input &input = m_inputs[m_share[position]];
    media::ResultRenderer::Job job;
    // By its bytes: QFileInfo would lose a name that is not UTF-8.
    job.source = media::absolutePath(input.path);
    // The job carries its verdict from the start and gets neither a result name nor rendering
    // settings.
    if (!input.problem.code.isEmpty()) {
        Verdict verdict = verdictOf(Outcome::InputProblem);
        verdict.given = input.problem;
        job.verdict = std::move(verdict);
        return job;
    }
    const std::optional<QString> name = !m_outputFile.isEmpty()
        ? media::fileNameOf(m_outputFile)
        : conversion::resultName(media::fileNameOf(job.source), m_extension);
    // Without a name the result stays empty, which screen turns into NoResultName.
    if (name) {
        // resultFolder is relative to the output folder: with /out and "a/b", a result x.wav goes
        // to /out/a/b/x.wav.
        const QString folder = input.resultFolder.isEmpty() ? m_output : QDir(m_output).filePath(input.resultFolder);
        job.result = QDir(folder).filePath(*name);
    }
    renderAsAsked(job, m_options, m_format, m_tail);
    return job;
}

std::any BatchPlan::screen(std::size_t position, const media::ResultRenderer::Job &job,
                           const media::ResultRenderer::SourceRead &read) const
{
    // Tested before the rest to keep the error number; sourceRefusal below would give the same
    // outcome without it.
    if (read.failure == media::WholeFile::Failure::System)
        return verdictOf(Outcome::SourceError, read.error);
    if (job.result.isEmpty())
        return verdictOf(Outcome::NoResultName);
    if (const std::optional<Outcome> refusal = sourceRefusal(read))
        return verdictOf(*refusal);
    // Indexed by place in the whole list, not by position in the share.
    if (const std::optional<SameResult> &same = m_sameResults[m_share[position]]) {
        Verdict verdict = verdictOf(Outcome::SameResult);
        verdict.claimed = QDir(m_output).filePath(same->name);
        return verdict;
    }
    // Subfolders are made only for sources that passed the checks above, so refused ones leave no
    // empty folder. A folder that already exists is no error, so several inputs may share one.
    // m_output itself was checked in make.
    if (const QString folder = media::folderOf(job.result); folder != m_output) {
        std::error_code error;
        std::filesystem::create_directories(media::fileSystemPath(folder), error);
        if (error)
            return verdictOf(Outcome::FolderNotMade, error.value());
    }
    // m_setup is dereferenced here, so resuming needs options.sidecar set when the plan was made.
    // The source's hash and variation must be present in `read` as well.
    if (m_options.resume) {
        if (std::optional<media::ResultRecord> record =
                upToDateResult(job.result, *m_setup, read.sha256, *read.variation)) {
            Verdict verdict = verdictOf(Outcome::UpToDate);
            // Its report line tells what was drawn, as the sidecar does.
            record->draw = job.draw;
            record->variation = *read.variation;
            verdict.record = std::move(record);
            return verdict;
        }
    }
    // An empty std::any lets the renderer go on with the job.
    return {};
}

} // namespace commandline
