#include "media/render/resultwriters.h"

#include "media/files/filename.h"
#include "media/files/resultfiles.h"
#include "media/render/blocksource.h"
#include "media/render/labelfiles.h"
#include "media/synth/enginerate.h"
#include "media/wav/resultwriter.h"
#include "media/wav/savefile.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unistd.h>

namespace media {

ResultWriters::ResultWriters(const QString &result, const std::vector<StemLayout::Stem> &stems, const WavFormat &format)
    : m_result(result)
    , m_stemLayout(stems)
{
    m_mix = std::make_unique<ResultWriter>(result, format, engineSampleRate);
    for (const StemLayout::Stem &stem : stems)
        m_stems.push_back(std::make_unique<ResultWriter>(stemPath(result, stem.label), format, engineSampleRate));
}

ResultWriters::ResultWriters(const WavFormat &target, std::size_t stemCount)
{
    const WavFormat measured = measuringFormat(target);
    for (std::size_t k = 0; k <= stemCount; ++k) {
        m_meters.push_back(std::make_unique<LevelMeter>(measured.channels, measured.sampleRate));
        auto writer = std::make_unique<ResultWriter>(m_nowhere, measured, engineSampleRate);
        writer->setMeter(m_meters.back().get());
        (k == 0 ? m_mix : m_stems.emplace_back()) = std::move(writer);
    }
}

ResultWriters::ResultWriters(RenderedAudio &into, const QString &result, const std::vector<StemLayout::Stem> &stems,
                             const WavFormat &format)
    : m_result(result)
    , m_stemLayout(stems)
{
    m_mix = std::make_unique<ResultWriter>(into.mix, format, engineSampleRate);
    into.stems.resize(stems.size());
    for (std::vector<float> &stem : into.stems)
        m_stems.push_back(std::make_unique<ResultWriter>(stem, format, engineSampleRate));
}

ResultWriters::~ResultWriters() = default;

const ResultWriter *ResultWriters::failed() const
{
    if (m_mix->failed())
        return m_mix.get();
    for (const auto &stem : m_stems)
        if (stem->failed())
            return stem.get();
    return nullptr;
}

void ResultWriters::setGain(float gain)
{
    m_mix->setGain(gain);
    for (const auto &stem : m_stems)
        stem->setGain(gain);
}

const ResultWriter *ResultWriters::append(const BlockSource &source, int frames)
{
    if (!m_mix->appendStereo(source.mix(), std::size_t(frames)))
        return m_mix.get();
    for (std::size_t k = 0; k < m_stems.size(); ++k)
        if (!m_stems[k]->appendStereo(source.stem(k), std::size_t(frames)))
            return m_stems[k].get();
    return nullptr;
}

bool ResultWriters::finish()
{
    bool finished = m_mix->finish();
    for (std::size_t k = 0; finished && k < m_stems.size(); ++k)
        finished = m_stems[k]->finish();
    return finished;
}

Levels ResultWriters::levels() const
{
    Levels levels{0, 0, m_meters.front()->loudness()};
    for (const auto &meter : m_meters) {
        levels.peak = std::max(levels.peak, meter->peak());
        levels.truePeak = std::max(levels.truePeak, meter->truePeak());
    }
    return levels;
}

std::vector<std::optional<double>> ResultWriters::stemLoudness() const
{
    std::vector<std::optional<double>> loudness;
    for (std::size_t k = 1; k < m_meters.size(); ++k)
        loudness.push_back(m_meters[k]->loudness());
    return loudness;
}

const ResultWriter *ResultWriters::complete()
{
    if (!m_mix->complete())
        return m_mix.get();
    for (const auto &stem : m_stems)
        if (!stem->complete())
            return stem.get();
    return nullptr;
}

std::error_code ResultWriters::writeLabels(const Labels &labels, bool notes, bool beats)
{
    const int rate = m_mix->format().sampleRate;
    std::vector<QString> stemFiles;
    for (const StemLayout::Stem &stem : m_stemLayout)
        stemFiles.push_back(stemPath(m_result, stem.label));
    const auto write = [this](const QString &path, const auto &written) -> std::error_code {
        auto file = std::make_unique<SaveFile>(path);
        if (!file->open() || !written(*file))
            return file->error() ? file->error() : std::make_error_code(std::errc::io_error);
        m_labels.emplace_back(path, std::move(file));
        return {};
    };
    if (notes)
        if (const std::error_code error =
                write(notesPath(m_result), [&](SaveFile &file) { return writeNotes(file, labels, rate, stemFiles); }))
            return error;
    if (beats)
        if (const std::error_code error =
                write(beatsPath(m_result), [&](SaveFile &file) { return writeBeats(file, labels.beats, rate); }))
            return error;
    return {};
}

// The stems go first and the mix last, so that the mix present, as its
// sidecar, tells that its stems are. A stem silent once quantised, or whose
// channels strike no note, is not written, and a file of its name from an
// earlier run is removed, as are the stems of the result replaced that this
// one does not have.
std::error_code ResultWriters::putInPlace(const StaleCompanions &stale,
                                          const std::vector<std::vector<Synthesizer::Program>> &programs,
                                          std::vector<StemRecord> &stems)
{
    // Nothing stops the files being put in place now: a signal meanwhile is
    // heeded once they are. The old sidecar goes first: it must never
    // describe the new result or its stems. A file that cannot be put in
    // place (a name too long, the disk failing) takes away the stems already
    // there: never stems without their mix.
    if (const std::error_code error = stale.removeSidecar())
        return error;
    std::vector<QString> placed;
    const auto undo = [&placed] {
        for (const QString &stem : placed)
            ::unlink(pathBytes(stem).constData());
    };
    for (std::size_t k = 0; k < m_stems.size(); ++k) {
        ResultWriter &writer = *m_stems[k];
        StemRecord result = stemRecord(k, programs[k]);
        if (result.written && !writer.commit()) {
            undo();
            return writer.error();
        }
        if (result.written)
            placed.push_back(result.result);
        if (!result.written && ::unlink(pathBytes(result.result).constData()) != 0 && errno != ENOENT
            && errno != ENAMETOOLONG) {
            const std::error_code error(errno, std::generic_category());
            undo();
            return error;
        }
        stems.push_back(std::move(result));
    }
    for (const auto &[path, file] : m_labels) {
        if (!file->commit()) {
            undo();
            return file->error() ? file->error() : std::make_error_code(std::errc::io_error);
        }
        placed.push_back(path);
    }
    if (!m_mix->commit()) {
        undo();
        return m_mix->error();
    }
    // The old set's stems that this one did not write again: they would not
    // add up to the new mix.
    stale.removeListed(placed);
    return {};
}

StemRecord ResultWriters::stemRecord(std::size_t index, const std::vector<Synthesizer::Program> &programs) const
{
    const ResultWriter &writer = *m_stems[index];
    const StemLayout::Stem &stem = m_stemLayout[index];
    StemRecord result;
    result.result = m_result.isEmpty() ? QString() : stemPath(m_result, stem.label);
    result.label = stem.label;
    result.channel = stem.channel;
    result.track = stem.track;
    result.trackName = stem.trackName;
    result.midiChannels = stem.midiChannels;
    result.programs = programs;
    result.frames = writer.writtenFrames();
    result.peakDbfs = writer.peakDbfs();
    result.clippedSamples = writer.clippedSamples();
    result.written = !result.programs.empty() && result.peakDbfs > -std::numeric_limits<double>::infinity();
    return result;
}

void ResultWriters::keep(const std::vector<std::vector<Synthesizer::Program>> &programs,
                         std::vector<StemRecord> &stems) const
{
    for (std::size_t k = 0; k < m_stems.size(); ++k)
        stems.push_back(stemRecord(k, programs[k]));
}

} // namespace media
