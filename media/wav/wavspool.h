#pragma once

#include "media/wav/savefile.h"
#include "media/wav/wavformat.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace media {

class ResultWriter;

// A recording in progress. The engine's thread appends the synthesiser's mix
// (interleaved stereo float at the engine rate); a small writer thread takes it
// from a lock-free ring and converts it a batch at a time to the target format (resampled,
// mixed down to mono when the target is mono, in 8 or 16 bits) into an anonymous
// file in the given folder, which should be the results' own: the recording needs
// no more room than its result, where the result goes, and a full disk is found
// there. Memory stays flat however long the recording runs. A save copies those
// samples into the result with its header.
//
// Every save is exact: N engine frames at rate A become round(N * B / A) frames
// at rate B, and a 44100 Hz recording of a 44100 Hz engine is sample-exact. A
// save ends the conversion's piece where it is: what is recorded after it is
// converted as a piece of its own, which a later save joins to the first (at the
// engine rate, that is the same as one piece).
//
// The result starts at the first mark (markStart(), markStartAt()), or at the
// first frame when nothing is marked: the conversion starts over there, so a mark
// must not lie before what the writer has taken (marks made as frames are
// appended never do). A later markStartAt() moves the start forward only.
//
// Threads: append() and the marks from one producer thread only (the engine's);
// save() and the getters from any one other thread (the user interface's). They
// share only the ring and atomics. The spool is destroyed once the engine has let
// go of it, off the engine's thread (the destructor joins the writer). The
// spool's file disappears with it, even after a crash.
class WavSpool {
public:
    // The spool's file in `folder` (the temporary folder when empty). nullptr
    // when the format is not recordable or that file or the writer thread
    // cannot be made.
    static std::unique_ptr<WavSpool> create(const WavFormat &target, int engineRate, const QString &folder = {});
    ~WavSpool();

    WavSpool(const WavSpool &) = delete;
    WavSpool &operator=(const WavSpool &) = delete;

    // Engine thread. Takes `frames` frames of interleaved stereo float, or as
    // many of them as fit before the end set by endAfter(). Does not allocate;
    // waits only while the ring is full (the disk is behind by seconds).
    void append(const float *interleavedStereo, std::size_t frames);

    // Engine thread. The result starts here: what was appended before is left
    // out of every save from now on. Only the first mark of either kind counts.
    void markStart();
    // Engine thread. The result starts at frame `frame` of what was appended
    // (or is yet to be). The first mark starts the conversion there; a later one
    // moves the start forward, never before the first.
    void markStartAt(std::int64_t frame);
    // Engine thread. The result ends `frames` frames after what was appended
    // so far; later appends beyond that are dropped. A later call moves the end.
    void endAfter(std::int64_t frames);
    // Engine thread. The result ends at frame `frame` of what was appended (or
    // is yet to be), even where more was appended already: the saves leave
    // that out. A later call moves the end.
    void endAt(std::int64_t frame);
    // True once the end set by endAfter() has been reached.
    bool complete() const;

    // Engine frames of the result appended so far (any thread).
    std::int64_t recordedFrames() const;
    // Frames of the target format that a save would write now.
    std::int64_t targetFrames() const;

    // Writes every frame appended before the call as a WAV file in the target
    // format, replacing `path` atomically (a temporary file in the same folder,
    // then a rename), which takes the sidecar and stems of the result it
    // replaces with it (media/files/resultfiles.h). False, with `path` untouched and
    // no temporary file left, when nothing was recorded, the spool could not be written, the file
    // cannot be written, or `cancel` became true on the way. The spool goes on
    // recording; a later save writes everything up to then. Never throws.
    bool save(const QString &path, const std::atomic<bool> *cancel = nullptr);

    // Where the saves write from now on (openSaveFile until then).
    void setSaveFiles(SaveFileFactory files) { m_saveFiles = std::move(files); }

    const WavFormat &format() const { return m_format; }
    int engineRate() const { return m_engineRate; }

private:
    class PcmFile;

    WavSpool(const WavFormat &target, int engineRate, int fd);
    void writerLoop();
    // Writer thread: the conversion of the samples [from, to) of the ring.
    void convert(std::uint64_t from, std::uint64_t to);
    void endPiece();
    void startOver(std::uint64_t at);
    // Waits until the writer has converted everything appended before `samples`
    // and ended its piece there; false when the spool could not be written.
    bool cutAt(std::uint64_t samples);
    // Samples appended up to the result's end.
    std::uint64_t resultEnd() const;
    bool copyInto(ResultWriter &writer, std::int64_t first, std::int64_t frames, const std::atomic<bool> *cancel);

    const WavFormat m_format;
    const int m_engineRate;
    const std::unique_ptr<PcmFile> m_pcm; // the converted samples, in pieces
    std::vector<float> m_ring; // power-of-two size; never resized after construction
    std::atomic<std::uint64_t> m_written{0}; // samples put in the ring (engine thread)
    std::atomic<std::uint64_t> m_start{0}; // samples before the result's start
    static constexpr std::uint64_t NoMark = UINT64_MAX;
    std::atomic<std::uint64_t> m_firstMark{NoMark}; // where the conversion starts over (engine thread, once)
    std::atomic<std::uint64_t> m_end{UINT64_MAX}; // samples at the result's end (set by the engine thread)
    bool m_startMarked = false; // engine thread
    std::atomic<std::uint64_t> m_taken{0}; // samples taken from the ring (writer thread)
    std::atomic<std::uint64_t> m_begin{0}; // the sample the conversion started at (writer thread)
    std::atomic<std::int64_t> m_pcmFrames{0}; // target frames of the ended pieces (writer thread)
    std::atomic<std::uint64_t> m_cutAt{0}; // where the next save wants the piece ended
    std::atomic<std::uint64_t> m_cutsAsked{0};
    std::atomic<std::uint64_t> m_cutsDone{0};
    std::atomic<std::uint32_t> m_signal{0}; // bumped to wake the writer
    std::atomic<bool> m_spoolFailed{false}; // a disk write failed: every later save fails
    std::atomic<bool> m_stop{false};
    // Writer thread only.
    std::unique_ptr<ResultWriter> m_piece; // the piece being converted, if any
    std::uint64_t m_markSeen = NoMark;
    std::thread m_writer;
    SaveFileFactory m_saveFiles = openSaveFile;
};

} // namespace media
