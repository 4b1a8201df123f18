#pragma once

#include <cstdint>
#include <vector>

namespace media {

// The default sound output, through SDL2's audio queue. Without a sound card (no
// output device, SDL_AUDIODRIVER=dummy's silent device, or SDL failing) the
// program runs the same, silently: every SDL error leaves the output closed or
// drops a block, and never stops the engine.
class SoundOutput {
public:
    explicit SoundOutput(int sampleRate);
    ~SoundOutput();

    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    bool isOpen() const { return m_device != 0; }

    // Engine thread: queues one block of interleaved stereo float.
    void write(const float *interleavedStereo, int frames);

private:
    std::uint32_t m_device = 0;
    bool m_sdlStarted = false;
    int m_sampleRate;
    std::vector<float> m_silence;
};

} // namespace media
