#pragma once

#include "media/synth/midistandard.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace media {

class SoundFontFile;

// What a file asks of the synthesiser that plays it.
struct SynthSetup {
    int ports = 1; // of 16 MIDI channels each, 1 to maxMidiPorts
    MidiStandard standard = MidiStandard::None; // how bank selects read
    // Channels each rendered apart with reverb and chorus of their own, for
    // renderGroups(), 1 to Synthesizer::maxGroups; 0: one stereo mix.
    int groups = 0;
    bool operator==(const SynthSetup &) const = default;
};

// One FluidSynth synthesiser with the SoundFont loaded, in FluidSynth's default
// settings (gain, reverb, chorus) at the engine rate. Made on the SoundFont
// loading thread, then used by the engine thread alone.
//
// FluidSynth's chorus and reverb run on from the moment a synthesiser is made,
// and a reset does not bring them back, so a file sounds the same every time only
// on a synthesiser that has never rendered: each opened file gets a new one,
// or one renewed.
class Synthesizer {
public:
    // nullptr when FluidSynth cannot make a synthesiser or load the SoundFont
    // or one below it, or when a file was written over meanwhile. The
    // synthesiser keeps the files open as long as it lives.
    static std::unique_ptr<Synthesizer> create(std::shared_ptr<const SoundFontFile> soundFont, int sampleRate);
    // The same for `setup`: FluidSynth's default settings but its channels
    // (16 for each port, at least as many as the groups), its groups and its
    // bank select (FluidSynth's own "gs" but for GM and XG). Null for a setup
    // out of range.
    static std::unique_ptr<Synthesizer> create(std::shared_ptr<const SoundFontFile> soundFont, int sampleRate,
                                               const SynthSetup &setup);
    // FluidSynth's limit on the audio and effects groups.
    static constexpr int maxGroups = 128;
    ~Synthesizer();

    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    // Renders `frames` frames of interleaved stereo float. Events sent before take
    // effect from FluidSynth's next 64-frame step on.
    void render(float *interleavedStereo, int frames);

    // Adds `frames` frames of each group's own sound to its buffers, planar:
    // dry[2g] and dry[2g + 1] are group g's left and right, fx[4g] to fx[4g + 3]
    // its reverb and chorus, left and right. False when FluidSynth refuses.
    bool renderGroups(float *const *dry, float *const *fx, int frames);

    // A channel message (its status, whose channel is not read, and one or
    // two data bytes) on any of the synthesiser's channels, beyond the 16 of a
    // status byte.
    void sendTo(int channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // Makes `channel` a percussion channel, with the drum kit of its program.
    void makeDrums(int channel);
    // Makes `channel` a melodic one, with bank 0's instrument of its program.
    void makeMelodic(int channel);
    // Every channel as it was when the synthesiser was made, every sound cut:
    // FluidSynth's own reset, as a GM System On gives.
    void resetAll();
    // One channel as it was when the synthesiser was made (melodic), its
    // sound cut, leaving the others as they are.
    void resetChannel(int channel);
    bool drums(int channel) const;
    struct Program {
        int bank = 0;
        int program = 0;
        std::string preset; // its name in the SoundFont; empty when it has none
        bool found = false; // the SoundFont has a preset for it: the channel sounds its notes
        bool operator==(const Program &other) const { return bank == other.bank && program == other.program; }
    };
    // What `channel` plays now.
    Program program(int channel) const;
    // The reverb's or the chorus's level on every group, 0 to 1, or the unit
    // off; until then FluidSynth's own. False when FluidSynth refuses.
    bool setReverb(bool on, double level);
    bool setChorus(bool on, double level);
    // A complete system-exclusive message, without its F0 and F7 bytes.
    void sysex(const std::uint8_t *data, std::size_t size);
    // Lets every sounding note go: pedals up, then all notes off on every channel,
    // so that the releases and the reverb ring on naturally.
    void releaseAll();

    // Makes the synthesiser new again, as if just made: FluidSynth's own
    // synthesiser is replaced by a new one that plays the SoundFonts already
    // loaded, so that neither the files nor the preset tables are read again
    // (most of the cost of making a synthesiser). False, changing nothing,
    // for a synthesiser of groups or when memory runs out. The SoundFonts
    // loaded stay with the first FluidSynth synthesiser, which never plays
    // again: a synthesiser and its renewals are used by one thread at a time.
    bool renew();
    // The same, with another setup of no groups.
    bool renew(const SynthSetup &setup);
    const SynthSetup &setup() const { return m_setup; }

private:
    Synthesizer(std::shared_ptr<const SoundFontFile> soundFont, _fluid_hashtable_t *settings, _fluid_synth_t *synth,
                int sampleRate, const SynthSetup &setup);

    const std::shared_ptr<const SoundFontFile> m_soundFont;
    const int m_sampleRate;
    SynthSetup m_setup;
    _fluid_hashtable_t *m_settings;
    _fluid_synth_t *m_synth; // the one that plays
    // Once renewed: the synthesiser that loaded the SoundFonts, which m_synth
    // plays without owning them.
    _fluid_hashtable_t *m_loadedSettings = nullptr;
    _fluid_synth_t *m_loaded = nullptr;
};

// The version of the FluidSynth library the program runs with, such as "2.3.1".
std::string fluidSynthVersion();

} // namespace media
