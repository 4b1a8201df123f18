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
// (interleaved stereo float at the engine rate); a small writer thread moves it
// through a lock-free ring into an anonymous temporary file, so memory stays flat
// however long the recording runs. The spool keeps the engine rate (mixed down
// to mono when the target is mono); save() converts to the target format in one
// streaming pass, so every save is exact: N engine frames at rate A become
// round(N * B / A) frames at rate B, and a 44100 Hz recording of a 44100 Hz
// engine is sample-exact.
//
// Threads: append() from one producer thread only (the engine's); save() and the
// getters from any one other thread (the user interface's). They share only the
// ring and atomics. The spool is destroyed once the engine has let go of it, off
// the engine's thread (the destructor joins the writer). The temporary file
// disappears with the spool, even after a crash.
class WavSpool {
public:
    // nullptr when the format is not recordable or the temporary file or the writer
    // thread cannot be made.
    static std::unique_ptr<WavSpool> create(const WavFormat &target, int engineRate);
    ~WavSpool();

    WavSpool(const WavSpool &) = delete;
    WavSpool &operator=(const WavSpool &) = delete;

    // Engine thread. Takes `frames` frames of interleaved stereo float, or as
    // many of them as fit before the end set by endAfter(). Does not allocate;
    // waits only while the ring is full (the disk is behind by seconds).
    void append(const float *interleavedStereo, std::size_t frames);

    // Engine thread. The result starts here: what was appended before is left
    // out of every save from now on. Only the first call counts.
    void markStart();
    // Engine thread. The result starts at frame `frame` of what was appended
    // (or is yet to be), wherever the start was before.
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
    // then a rename). False, with `path` untouched and no temporary file left,
    // when nothing was recorded, the spool could not be written, the file
    // cannot be written, or `cancel` became true on the way. The spool goes on
    // recording; a later save writes everything up to then. Never throws.
    bool save(const QString &path, const std::atomic<bool> *cancel = nullptr);

    // Where the saves write from now on (openSaveFile until then).
    void setSaveFiles(SaveFileFactory files) { m_saveFiles = std::move(files); }

    const WavFormat &format() const { return m_format; }
    int engineRate() const { return m_engineRate; }

private:
    WavSpool(const WavFormat &target, int engineRate, int fd);
    void writerLoop();
    bool waitSpooled(std::uint64_t samples);
    // Samples appended up to the result's end.
    std::uint64_t resultEnd() const;
    bool convertInto(ResultWriter &writer, std::uint64_t start, std::uint64_t samples, const std::atomic<bool> *cancel);

    const WavFormat m_format;
    const int m_engineRate;
    const int m_fd; // anonymous temporary file, engine rate, m_format.channels
    std::vector<float> m_ring; // power-of-two size; never resized after construction
    std::atomic<std::uint64_t> m_written{0}; // samples put in the ring (engine thread)
    std::atomic<std::uint64_t> m_start{0}; // samples before the result's start
    std::atomic<std::uint64_t> m_end{UINT64_MAX}; // samples at the result's end (set by the engine thread)
    bool m_startMarked = false; // engine thread
    std::atomic<std::uint64_t> m_taken{0}; // samples moved from the ring to the file (writer thread)
    std::atomic<std::uint32_t> m_signal{0}; // bumped to wake the writer
    std::atomic<bool> m_spoolFailed{false}; // a disk write failed: every later save fails
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
    SaveFileFactory m_saveFiles = openSaveFile;
};

} // namespace media
