#pragma once

#include "media/files/resultfiles.h"
#include "media/render/resultrecord.h"
#include "media/render/variation.h"
#include "media/wav/wavformat.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <system_error>
#include <vector>

namespace commandline {

// One SoundFont of a run: its path and the SHA-256 (hexadecimal) of the file
// the run opened.
struct SoundFontRecord {
    QString path;
    QByteArray sha256;
};

// What makes the bytes of every result of a run, beside its source: the
// program, the synthesiser, the SoundFont and the format.
struct RenderingSetup {
    QString version; // this program's
    QString fluidSynth; // the library's, as it runs
    QString soundFont; // its path
    QByteArray soundFontSha256; // hexadecimal, of the file the run opened
    // The template's name, as --format takes it, when the result is that
    // template; empty when an option made it another format.
    QString format;
    media::WavFormat wav; // with the overrides of --rate, --bits, --channels and --type
    // With SoundFonts stacked: each, the first (soundFont) included, in the
    // order given; empty with one.
    std::vector<SoundFontRecord> soundFontStack = {};
    QString tail = QStringLiteral("0.5"); // as --tail takes it
    QString normalization = QStringLiteral("none"); // as --normalize takes it, with its target
    QString stems; // --stems: "channel" or "track"; empty without
    // --notes and --beats: the labels files beside each result, which the
    // sidecar names.
    bool notes = false;
    bool beats = false;
    // What every rendering changes, and what is drawn for each file.
    media::Variation variation = {};
    std::optional<media::VariationDraw> draw = {};
    std::optional<double> stemLoudness = {}; // LUFS
};

using media::sidecarPath;

// The sidecar's text: a JSON object of the setup and the record
// (media/render/resultjson.h). The result and its stems are named by their
// file names, beside the sidecar; the source by its absolute path, as it was
// rendered.
QByteArray sidecarText(const RenderingSetup &setup, const media::ResultRecord &record);

// Writes the sidecar of record.result beside it, as a result is saved: into a
// temporary file that takes its name once complete, so that a sidecar present
// is always whole. Written after its result, it describes a complete one. The
// error, as errno told it, when it could not be.
std::error_code writeSidecar(const RenderingSetup &setup, const media::ResultRecord &record);

// For --resume: the record the sidecar of `result` holds when it says it was
// made by this setup from a source of `sourceSha256`, with the values drawn
// for that source (`drawn`: the variation it would be played with), and the
// result and its stems are there with the format and the frames it says,
// with the labels files this setup asks for and no other; nothing when
// anything differs or cannot be read.
std::optional<media::ResultRecord> upToDateResult(const QString &result, const RenderingSetup &setup,
                                                  const QByteArray &sourceSha256, const media::Variation &drawn);

} // namespace commandline
