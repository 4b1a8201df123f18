#include "media/engine/soundinput.h"

#include <QtGlobal>

#include <SDL.h>

#include <algorithm>

namespace media {

namespace {

// Two seconds at 44.1 kHz stereo: the engine empties the ring every few
// milliseconds, so it only fills if the engine stalls; what comes then is lost.
constexpr std::size_t ringSamples = std::size_t(1) << 18;

} // namespace

SoundInput::SoundInput()
    : m_ring(ringSamples)
{
}

std::unique_ptr<SoundInput> SoundInput::open(int sampleRate)
{
    std::unique_ptr<SoundInput> input(new SoundInput);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        qWarning("Recording input unavailable: %s", SDL_GetError());
        return nullptr;
    }
    input->m_sdlStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &SoundInput::capture;
    wanted.userdata = input.get();
    // No changes allowed: SDL converts whatever the input gives to the wanted format.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
    if (device == 0) {
        qWarning("Recording input unavailable: %s", SDL_GetError());
        return nullptr;
    }
    input->m_device = device;
    SDL_PauseAudioDevice(device, 0);
    return input;
}

SoundInput::~SoundInput()
{
    // Waits for SDL's thread: no capture callback runs once the device is closed.
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    if (m_sdlStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundInput::capture(void *self, std::uint8_t *stream, int bytes)
{
    static_cast<SoundInput *>(self)->push(reinterpret_cast<const float *>(stream), std::size_t(bytes) / sizeof(float));
}

void SoundInput::push(const float *samples, std::size_t count)
{
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    const std::uint64_t free = m_ring.size() - (written - m_read.load(std::memory_order_acquire));
    const std::size_t kept = std::min<std::uint64_t>(count, free) / 2 * 2;
    if (kept < count)
        m_dropped.fetch_add(count - kept, std::memory_order_release);
    count = kept;
    const std::size_t mask = m_ring.size() - 1;
    for (std::size_t i = 0; i < count; ++i)
        m_ring[(written + i) & mask] = samples[i];
    m_written.store(written + count, std::memory_order_release);
}

std::size_t SoundInput::available() const
{
    return std::size_t(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed)) / 2;
}

std::size_t SoundInput::read(float *interleavedStereo, std::size_t frames)
{
    const std::uint64_t taken = m_read.load(std::memory_order_relaxed);
    const std::size_t count = std::min(available(), frames) * 2;
    const std::size_t mask = m_ring.size() - 1;
    for (std::size_t i = 0; i < count; ++i)
        interleavedStereo[i] = m_ring[(taken + i) & mask];
    m_read.store(taken + count, std::memory_order_release);
    return count / 2;
}

} // namespace media
