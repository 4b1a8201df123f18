#pragma once

#include "commandline/inputlist.h"
#include "commandline/ledger.h"
#include "commandline/options.h"
#include "commandline/sidecar.h"
#include "media/render/resultrenderer.h"
#include "media/wav/wavformat.h"

#include <QString>

#include <any>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace media {
class LibraryLog;
class SynthFactory;
} // namespace media

namespace commandline {

class StandardError;

// What makes the results in `format` bytes, for their sidecars; the SoundFont
// hashed through the file the synthesisers read. Nothing when it cannot be
// read.
std::optional<RenderingSetup> renderingSetup(const Options &options, const media::WavFormat &format,
                                             const media::WavFormat &templateFormat,
                                             const media::SynthFactory &factory);

// The same, with every SoundFont of a stack recorded in it (or, with
// `choices`, every SoundFont a file may draw); the French
// reason, naming the SoundFont that cannot be read, when it cannot be made
// (then `setup` is empty).
QString makeRenderingSetup(std::optional<RenderingSetup> &setup, const Options &options, const media::WavFormat &format,
                           const media::WavFormat &templateFormat, const media::SynthFactory &factory,
                           const std::vector<media::SynthFactory *> &choices = {});

// The SoundFonts the conversions play, each loaded once: the stack given in
// one factory or, with --random soundfont, each SoundFont alone in a factory
// of its own, the first one's first.
struct SoundFontFactories {
    std::unique_ptr<media::SynthFactory> first;
    std::vector<std::unique_ptr<media::SynthFactory>> others; // the SoundFonts drawn but the first
    // With --random soundfont: every factory, the first first; empty otherwise.
    std::vector<media::SynthFactory *> choices() const;
};

// Loads the SoundFonts of `options` into `factories` and waits until each is
// settled; the French reason one cannot be found or played, or empty.
QString loadSoundFonts(const Options &options, SoundFontFactories &factories);

// Why a source once read is refused before it is rendered, whatever its
// result: the system refused its bytes (SourceError), they are not a MIDI
// file's, or it is empty or too long. Nothing when it may be rendered.
std::optional<Outcome> sourceRefusal(const media::ResultRenderer::SourceRead &read);

// What the options ask of every rendering, set on `job`: its format, stems,
// tail, normalisation, labels and variety.
void renderAsAsked(media::ResultRenderer::Job &job, const Options &options, const media::WavFormat &format,
                   const media::Tail &tail);

// Why the factory's SoundFont cannot play, in French, once settled; empty
// when it can.
QString soundFontStateProblem(media::SynthFactory &factory);

// How a job ends before it is rendered, as the plan judged it.
struct Verdict {
    Outcome outcome = Outcome::Unreadable;
    int error = 0; // the system's, when it says why
    Reason given; // InputProblem: the reason found while gathering
    QString claimed; // SameResult: the result name an earlier input claims
    std::optional<media::ResultRecord> record; // UpToDate: the result's, from its sidecar
};

// What a batch is to do, settled before anything is converted: its inputs in
// this share, the results' format and folder, the SoundFonts loaded, what
// --resume compares. Nothing of an input is read here: each is judged by the
// worker that reads it (screen()), so that the batch starts at once whatever
// the number of inputs.
class BatchPlan {
public:
    // The plan, or nothing with `exitStatus` set when the batch cannot start
    // (told on `messages`): a list, the template, the format, the output
    // folder, the SoundFonts.
    static std::unique_ptr<BatchPlan> make(const Options &options, const QString &programDirectory,
                                           StandardError &messages, media::LibraryLog &libraryLog, int &exitStatus);
    ~BatchPlan();

    BatchPlan(const BatchPlan &) = delete;
    BatchPlan &operator=(const BatchPlan &) = delete;

    // Inputs of this share.
    std::size_t count() const { return m_share.size(); }
    // The job of this share's input at `position`: its source and result
    // named, or a Verdict when its path was found wrong while gathering.
    media::ResultRenderer::Job jobAt(std::size_t position) const;
    // What becomes of a source once read, before anything is written: a
    // Verdict (refused, a folder not made, up to date), or nothing to render
    // it. Called on the workers.
    std::any screen(std::size_t position, const media::ResultRenderer::Job &job,
                    const media::ResultRenderer::SourceRead &read) const;

    media::SynthFactory &factory() const { return *m_soundFonts.first; }
    // With --random soundfont: a factory for each SoundFont given, alone, in
    // the order given, factory() first; empty otherwise.
    std::vector<media::SynthFactory *> soundFontChoices() const;
    const std::optional<RenderingSetup> &setup() const { return m_setup; }
    const media::WavFormat &format() const { return m_format; }
    const QString &outputFolder() const { return m_output; }

private:
    explicit BatchPlan(const Options &options);

    const Options &m_options;
    std::vector<Input> m_inputs;
    std::vector<std::optional<SameResult>> m_sameResults;
    std::vector<std::size_t> m_share; // positions in m_inputs
    media::WavFormat m_format;
    media::WavFormat m_templateFormat; // the one --format names, before the overrides
    QString m_extension;
    media::Tail m_tail;
    QString m_output;
    QString m_outputFile; // with --output-file, absolute
    SoundFontFactories m_soundFonts;
    std::optional<RenderingSetup> m_setup; // with --sidecar or --resume
};

} // namespace commandline
