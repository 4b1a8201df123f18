#include "media/synth/synthesizer.h"

#include "media/synth/soundfontfile.h"

#include <fluidsynth.h>

#include <vector>

namespace media {

std::unique_ptr<Synthesizer> Synthesizer::create(std::shared_ptr<const SoundFontFile> soundFont, int sampleRate)
{
    fluid_settings_t *settings = new_fluid_settings();
    if (!settings)
        return nullptr;
    if (fluid_settings_setnum(settings, "synth.sample-rate", sampleRate) != FLUID_OK) {
        delete_fluid_settings(settings);
        return nullptr;
    }
    fluid_synth_t *synth = new_fluid_synth(settings);
    if (!synth) {
        delete_fluid_settings(settings);
        return nullptr;
    }
    std::unique_ptr<Synthesizer> made(new Synthesizer(soundFont, settings, synth));
    fluid_sfloader_t *loader = soundFont->makeLoader(settings);
    if (!loader)
        return nullptr;
    fluid_synth_add_sfloader(synth, loader); // the synthesiser's own loaders cannot open its name
    // FluidSynth looks for a preset in the SoundFont loaded last first: the
    // stack is loaded from its bottom up, so that the top one's wins.
    std::vector<const SoundFontFile *> stack;
    for (const SoundFontFile *file = soundFont.get(); file; file = file->below().get())
        stack.push_back(file);
    for (auto file = stack.rbegin(); file != stack.rend(); ++file) {
        if (fluid_synth_sfload(synth, (*file)->name().c_str(), 1) == FLUID_FAILED || !(*file)->unchanged())
            return nullptr;
    }
    return made;
}

Synthesizer::Synthesizer(std::shared_ptr<const SoundFontFile> soundFont, fluid_settings_t *settings,
                         fluid_synth_t *synth)
    : m_soundFont(std::move(soundFont))
    , m_settings(settings)
    , m_synth(synth)
{
}

Synthesizer::~Synthesizer()
{
    delete_fluid_synth(m_synth);
    delete_fluid_settings(m_settings);
}

void Synthesizer::render(float *interleavedStereo, int frames)
{
    // Fails only for a negative count or null buffers, which the engine never passes.
    fluid_synth_write_float(m_synth, frames, interleavedStereo, 0, 2, interleavedStereo, 1, 2);
}

// A message the synthesiser refuses (a program the SoundFont lacks, a channel out
// of range) changes nothing and the playback goes on, as on any MIDI device: the
// results of these calls are deliberately not acted upon.
void Synthesizer::send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(m_synth, channel, data1);
        break;
    case 0x90:
        fluid_synth_noteon(m_synth, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(m_synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(m_synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(m_synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(m_synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(m_synth, channel, data1 | (data2 << 7));
        break;
    default:
        break;
    }
}

void Synthesizer::sysex(const std::uint8_t *data, std::size_t size)
{
    fluid_synth_sysex(m_synth, reinterpret_cast<const char *>(data), static_cast<int>(size), nullptr, nullptr, nullptr,
                      0);
}

void Synthesizer::releaseAll()
{
    const int channels = fluid_synth_count_midi_channels(m_synth);
    for (int channel = 0; channel < channels; ++channel) {
        fluid_synth_cc(m_synth, channel, 64, 0); // sustain pedal
        fluid_synth_cc(m_synth, channel, 66, 0); // sostenuto pedal
    }
    fluid_synth_all_notes_off(m_synth, -1);
}

std::string fluidSynthVersion()
{
    return fluid_version_str();
}

} // namespace media
