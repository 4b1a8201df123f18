#pragma once

#include "media/wav/bufferedoutput.h"
#include "media/wav/decodedlevel.h"
#include "media/wav/outputfile.h"
#include "media/wav/resampler.h"
#include "media/wav/savefile.h"
#include "media/wav/wavformat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

struct sf_private_tag;

namespace media {

class LevelMeter;

// Writes a result as it comes: blocks of engine frames are resampled to the
// target rate, scaled, clipped and written at once into a temporary file beside
// the result (a SaveFile), which replaces the result only when finish()
// succeeds. So a result needs no other room than its own, in its own folder,
// and memory stays flat however long it is. N engine frames at rate A give
// round(N * B / A) frames at rate B; at the same rate the samples are exact.
//
// The same conversion can write bare samples, with no header, into a file of
// the caller's: a recording's spool keeps its result that way until it is
// saved, and the save copies those samples as they are (appendEncoded()).
//
// One thread at a time. Destroyed unfinished, it leaves no file behind.
class ResultWriter {
public:
    // Opens the temporary file for `path`; see failed().
    ResultWriter(const QString &path, const WavFormat &target, int engineRate,
                 const SaveFileFactory &files = openSaveFile);
    // Bare samples, little-endian, from the position of `file`, which must
    // outlive the writer; finish() leaves the file where it is.
    ResultWriter(OutputFile &file, const WavFormat &target, int engineRate);
    // Into memory: the samples resampled and scaled by the gain, before they
    // are quantised, appended to `samples` (interleaved in the target's
    // channels), which must outlive the writer; the measures are those of
    // the file `target` would be. complete() and commit() write nothing.
    ResultWriter(std::vector<float> &samples, const WavFormat &target, int engineRate);
    ~ResultWriter();

    ResultWriter(const ResultWriter &) = delete;
    ResultWriter &operator=(const ResultWriter &) = delete;

    // `frames` frames of the engine's mix, interleaved stereo float, mixed down
    // when the target is mono. False once anything failed.
    bool appendStereo(const float *interleavedStereo, std::size_t frames);
    // `frames` frames already in the target's channels.
    bool append(const float *samples, std::size_t frames);
    // `frames` frames already in the target's channels, rate and sample
    // type, as another ResultWriter wrote them bare; only without resampling.
    bool appendEncoded(const char *bytes, std::size_t frames);
    // Writes what the resampler still holds, completes the length, closes the
    // file and puts it in place of the result. False when anything failed: the
    // result is then as it was before.
    bool finish();
    // finish() in two steps, for results that are put in place together:
    // complete() writes and closes the temporary file, commit() then puts it
    // in place. Destroyed in between, the writer leaves no file.
    bool complete();
    bool commit();
    // Frames written so far.
    std::int64_t writtenFrames() const { return m_outFrames; }
    // Samples beyond full scale, clipped when they were written; for a lossy
    // file, those its decoder gives back beyond full scale, once complete().
    std::int64_t clippedSamples() const { return m_clipped; }
    // Every sample is multiplied by `gain` once resampled, before it is
    // measured and quantised.
    void setGain(float gain) { m_gain = gain; }
    // Measures what is written, at the target rate, before quantising; the
    // meter must outlive the writer's appends and finish().
    void setMeter(LevelMeter *meter) { m_meter = meter; }

    // Something failed: the temporary file could not be made, or written, or
    // put in place.
    bool failed() const { return m_failed; }
    // Why, as errno told it, and in which folder.
    std::error_code error() const;
    QString folder() const { return m_folder; }

    const WavFormat &format() const { return m_format; }

    // The loudest sample written so far, as written (after rounding to the
    // target's bits; for a lossy file, as given to the encoder until
    // complete(), then as its decoder gives it back), in dB below full scale:
    // 0 for a full-scale sample, minus infinity while every sample is zero.
    double peakDbfs() const;

private:
    ResultWriter(const WavFormat &target, int engineRate, const QString &folder);
    void open();
    // The resampler and the mono buffer the target needs.
    void prepare();
    bool process(const float *samples, std::size_t frames);
    bool writeOut(float *samples, std::size_t frames);
    bool fail();

    const WavFormat m_format;
    const int m_engineRate;
    const QString m_folder;
    std::unique_ptr<SaveFile> m_saveFile; // the result's own temporary file, or none
    // In front of the file: a result is written in large writes, not one per block.
    std::unique_ptr<BufferedOutput> m_buffered;
    OutputFile *m_file = nullptr;
    sf_private_tag *m_sndfile = nullptr;
    Resampler m_resampler; // null when the rates match
    std::int64_t m_inFrames = 0;
    std::int64_t m_outFrames = 0;
    float m_peak = 0; // the largest magnitude written, scaled and clipped, before rounding
    std::vector<float> m_mixed; // one block mixed down to mono
    std::vector<float> m_out; // one block out of the resampler
    std::int64_t m_clipped = 0;
    std::optional<DecodedLevel> m_decoded; // a lossy file's, read back once complete
    float m_gain = 1.0f;
    LevelMeter *m_meter = nullptr;
    std::vector<float> *m_memory = nullptr; // where the samples go, instead of a file
    bool m_bare = false; // samples only, no header
    bool m_failed = false;
    bool m_finished = false;
    bool m_completed = false; // complete() succeeded, commit() not yet called
    std::error_code m_error; // a failure outside the file: the resampler, libsndfile
};

// `gain`, or the largest gain below it that keeps a sample of magnitude
// `peak` within what `format` holds once the writer has multiplied it: one
// step below full scale for integer samples, full scale for float ones. A
// lossy file's decoder rebuilds the wave between the samples and adds the
// coding's own error: its true peak is kept lossyHeadroomDb(container) below
// full scale. So a normalised result never clips.
float unclippedGain(const WavFormat &format, double gain, double peak, double truePeak);

// Quantises `samples`, as a result in `target` holds them (8, 16 or 24 bits,
// or float at 32), through the conversion ResultWriter writes them with:
// little-endian bytes, the bare samples of the result's data. Already at the
// target's rate and channels. False when libsndfile refused.
bool quantisedSamples(const float *samples, std::size_t frames, const WavFormat &target, std::vector<char> &bytes);

// The same samples as 32-bit integers at full scale, clipped and rounded to
// nearest by libsndfile: little-endian bytes. A result holds 32 bits as float.
bool fullScaleInt32(const float *samples, std::size_t frames, int channels, std::vector<char> &bytes);

// How far below full scale the true peak of a lossy result is kept; 0 for
// the others.
double lossyHeadroomDb(Container container);

// What a result in `target` is measured in before its gain is known: float
// samples at its rate and channels, as the writer hands them to the encoder.
constexpr WavFormat measuringFormat(const WavFormat &target)
{
    return {target.channels, 32, target.sampleRate, Container::Wav};
}

} // namespace media
