#pragma once

#include "media/render/labels.h"
#include "media/render/resultrecord.h"
#include "media/synth/stemlayout.h"
#include "media/wav/levelmeter.h"
#include "media/wav/outputfile.h"
#include "media/wav/wavformat.h"

#include <QString>

#include <memory>
#include <system_error>
#include <vector>

namespace media {

class BlockSource;
class ResultWriter;
class SaveFile;
class StaleCompanions;

// A result kept in memory instead of written: its mix and its stems, each
// interleaved float at the result's rate and channels, as they would be
// quantised into its files.
struct RenderedAudio {
    std::vector<float> mix;
    std::vector<std::vector<float>> stems; // in the order of the record's stems
};

// The files of one result, its mix's and its stems' (none for an ordinary
// result), written together block by block from a BlockSource; or what they
// would be, measured and kept nowhere. Until put in place they leave no file.
// Used by one thread.
class ResultWriters {
public:
    // Writes `result` and, beside it, a file for each of `stems`; see failed().
    ResultWriters(const QString &result, const std::vector<StemLayout::Stem> &stems, const WavFormat &format);
    // Measures the mix and `stemCount` stems as a result in `target` will be
    // written, before quantising: float samples at its rate and channels.
    ResultWriters(const WavFormat &target, std::size_t stemCount);
    // Keeps the mix and `stems` in `into`, measured as `result` in `format`
    // would be written, which only names them (it may be empty); see keep().
    ResultWriters(RenderedAudio &into, const QString &result, const std::vector<StemLayout::Stem> &stems,
                  const WavFormat &format);
    ~ResultWriters();

    ResultWriters(const ResultWriters &) = delete;
    ResultWriters &operator=(const ResultWriters &) = delete;

    // The first writer that failed, the mix's first; null when none did.
    const ResultWriter *failed() const;
    void setGain(float gain);
    // The block's first `frames` frames of the mix and of every stem; the
    // writer whose write failed, null when every one went in.
    const ResultWriter *append(const BlockSource &source, int frames);

    // Once measured: ends every measure; false when one could not be.
    bool finish();
    // The mix's loudness; the loudest sample and true peak of the mix and of
    // every stem.
    Levels levels() const;
    // Each stem's integrated loudness, in the order of the stems; none for a
    // silent stem or too short a sound.
    std::vector<std::optional<double>> stemLoudness() const;

    // The writers of files: writes and closes every temporary file; the
    // writer that failed, null when all are complete.
    const ResultWriter *complete();
    // Once complete, the labels files beside the result (media/files/
    // resultfiles.h names them): the notes with `notes`, the beats with
    // `beats`, written into temporary files that putInPlace() puts in place
    // with the stems. The error, as errno told it, when one cannot be written.
    std::error_code writeLabels(const Labels &labels, bool notes, bool beats);

    // Once complete: puts the files in place: the stems a file each but the silent
    // ones, told in `stems`, and the labels files, then the mix. The result before takes its stale
    // companions with it. The error, as errno told it, when they cannot all
    // be: then none is.
    std::error_code putInPlace(const StaleCompanions &stale,
                               const std::vector<std::vector<Synthesizer::Program>> &programs,
                               std::vector<StemRecord> &stems);

    // Once complete, in memory: what each stem came to, told in `stems`,
    // the silent ones as putInPlace() leaves them out.
    void keep(const std::vector<std::vector<Synthesizer::Program>> &programs, std::vector<StemRecord> &stems) const;

    const ResultWriter &mix() const { return *m_mix; }

private:
    // What the stem at `index` came to; its file is named, whether it is
    // written or not.
    StemRecord stemRecord(std::size_t index, const std::vector<Synthesizer::Program> &programs) const;

    const QString m_result;
    const std::vector<StemLayout::Stem> m_stemLayout;
    DiscardedFile m_nowhere; // what measuring writers write into
    std::vector<std::unique_ptr<LevelMeter>> m_meters; // when measuring: the mix's first
    std::unique_ptr<ResultWriter> m_mix;
    std::vector<std::unique_ptr<ResultWriter>> m_stems;
    std::vector<std::pair<QString, std::unique_ptr<SaveFile>>> m_labels; // each file and where it goes
};

} // namespace media
