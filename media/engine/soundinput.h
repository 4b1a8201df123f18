#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// The system's default recording input, through SDL2's capture, opened for one
// recording and closed with it, so that the input is held only while recording.
// SDL's own thread delivers what it captures into a lock-free ring; the engine's
// thread alone reads it, so the recording keeps its single producer.
//
// Threads: open() and the destructor on the user-interface thread (closing waits
// for SDL's thread); available() and read() on the engine thread only.
class SoundInput {
public:
    // Interleaved stereo float at `sampleRate` from now on, SDL converting what
    // the input gives. nullptr when there is no recording input or SDL fails to
    // open it.
    static std::unique_ptr<SoundInput> open(int sampleRate);
    ~SoundInput();

    SoundInput(const SoundInput &) = delete;
    SoundInput &operator=(const SoundInput &) = delete;

    // Frames captured and not read yet.
    std::size_t available() const;
    // Moves up to `frames` of them into `interleavedStereo`; returns how many.
    std::size_t read(float *interleavedStereo, std::size_t frames);
    // Frames captured and lost because the ring was full, since the opening.
    std::uint64_t overrunFrames() const { return m_dropped.load(std::memory_order_acquire) / 2; }

private:
    SoundInput();
    static void capture(void *self, std::uint8_t *stream, int bytes);
    void push(const float *samples, std::size_t count);

    std::uint32_t m_device = 0;
    bool m_sdlStarted = false;
    std::vector<float> m_ring; // power-of-two size; never resized once open
    std::atomic<std::uint64_t> m_written{0}; // samples put in the ring (SDL's thread)
    std::atomic<std::uint64_t> m_read{0}; // samples taken out (engine thread)
    std::atomic<std::uint64_t> m_dropped{0}; // samples lost to a full ring (SDL's thread)
};

} // namespace media
