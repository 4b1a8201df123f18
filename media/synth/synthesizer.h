#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace media {

class SoundFontFile;

// One FluidSynth synthesiser with the SoundFont loaded, in FluidSynth's default
// settings (gain, reverb, chorus) at the engine rate. Made on the SoundFont
// loading thread, then used by the engine thread alone.
//
// FluidSynth's chorus and reverb run on from the moment a synthesiser is made,
// and a reset does not bring them back, so a file sounds the same every time only
// on a synthesiser that has never rendered: each opened file gets a new one.
class Synthesizer {
public:
    // nullptr when FluidSynth cannot make a synthesiser or load the SoundFont
    // or one below it, or when a file was written over meanwhile. The
    // synthesiser keeps the files open as long as it lives.
    static std::unique_ptr<Synthesizer> create(std::shared_ptr<const SoundFontFile> soundFont, int sampleRate);
    ~Synthesizer();

    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    // Renders `frames` frames of interleaved stereo float. Events sent before take
    // effect from FluidSynth's next 64-frame step on.
    void render(float *interleavedStereo, int frames);

    // A channel message: status with its channel, and one or two data bytes.
    void send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // A complete system-exclusive message, without its F0 and F7 bytes.
    void sysex(const std::uint8_t *data, std::size_t size);
    // Lets every sounding note go: pedals up, then all notes off on every channel,
    // so that the releases and the reverb ring on naturally.
    void releaseAll();

private:
    Synthesizer(std::shared_ptr<const SoundFontFile> soundFont, _fluid_hashtable_t *settings, _fluid_synth_t *synth);

    const std::shared_ptr<const SoundFontFile> m_soundFont;
    _fluid_hashtable_t *m_settings;
    _fluid_synth_t *m_synth;
};

// The version of the FluidSynth library the program runs with, such as "2.3.1".
std::string fluidSynthVersion();

} // namespace media
