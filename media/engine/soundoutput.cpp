#include "media/engine/soundoutput.h"

#include "media/engine/alsaquiet.h"

#include <cstdio>

#include <SDL.h>

namespace media {

namespace {

// The engine renders in step with the clock, the card plays in step with its own
// crystal: a short cushion of silence absorbs the difference and the scheduling
// jitter, and the queue is never let grow past a fraction of a second (the fast
// clock of the benchmarks renders far ahead of the card).
constexpr int cushionMs = 60;
constexpr int ceilingMs = 250;

// One line, in the user's language: SDL's own reason is in English and names
// whichever back end it tried last.
void reportNoOutput()
{
    std::fputs("midiwav : aucune sortie son disponible ; les conversions se font sans être entendues\n", stderr);
}

} // namespace

SoundOutput::SoundOutput(int sampleRate)
    : m_sampleRate(sampleRate)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    silenceAlsaErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reportNoOutput();
        return;
    }
    m_sdlStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        reportNoOutput();
        return;
    }
    m_device = device;
    m_silence.assign(std::size_t(sampleRate) * cushionMs / 1000 * 2, 0.0f);
    SDL_PauseAudioDevice(m_device, 0);
}

SoundOutput::~SoundOutput()
{
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    if (m_sdlStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundOutput::write(const float *interleavedStereo, int frames)
{
    if (m_device == 0)
        return;
    const Uint32 bytesPerFrame = 2 * sizeof(float);
    const Uint32 queued = SDL_GetQueuedAudioSize(m_device) / bytesPerFrame;
    if (queued > Uint32(m_sampleRate) * ceilingMs / 1000)
        return;
    if (queued == 0 && SDL_QueueAudio(m_device, m_silence.data(), Uint32(m_silence.size() * sizeof(float))) != 0)
        return;
    // A block SDL refuses is only missing from what is heard.
    if (SDL_QueueAudio(m_device, interleavedStereo, Uint32(frames) * bytesPerFrame) != 0)
        return;
}

} // namespace media
