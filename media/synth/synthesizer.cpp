#include "media/synth/synthesizer.h"

#include "media/midi/midifile.h"
#include "media/synth/soundfontfile.h"

#include <fluidsynth.h>

#include <algorithm>
#include <vector>

namespace media {

namespace {

// The bank FluidSynth gives a percussion channel's program.
constexpr int drumBank = 128;

} // namespace

std::unique_ptr<Synthesizer> Synthesizer::create(std::shared_ptr<const SoundFontFile> soundFont, int sampleRate)
{
    return create(std::move(soundFont), sampleRate, SynthSetup{});
}

namespace {

bool inRange(const SynthSetup &setup)
{
    return setup.ports >= 1 && setup.ports <= maxMidiPorts && setup.groups >= 0
        && setup.groups <= Synthesizer::maxGroups;
}

// The bank select of a standard; FluidSynth's own "gs" left as it is.
const char *bankSelectOf(MidiStandard standard)
{
    switch (standard) {
    case MidiStandard::Gm:
        return "gm";
    case MidiStandard::Xg:
        return "xg";
    case MidiStandard::None:
    case MidiStandard::Gs:
        break;
    }
    return nullptr;
}

// The default setup gives FluidSynth's own settings, one stereo mix. Null when
// FluidSynth refuses.
fluid_settings_t *newSettings(int sampleRate, const SynthSetup &setup)
{
    fluid_settings_t *settings = new_fluid_settings();
    if (!settings)
        return nullptr;
    bool set = fluid_settings_setnum(settings, "synth.sample-rate", sampleRate) == FLUID_OK;
    // Channel n sounds in group n modulo the groups, dry and effects alike.
    const int channels = std::max(setup.ports * channelsPerPort,
                                  (setup.groups + channelsPerPort - 1) / channelsPerPort * channelsPerPort);
    if (channels > channelsPerPort)
        set = set && fluid_settings_setint(settings, "synth.midi-channels", channels) == FLUID_OK;
    if (setup.groups > 0) {
        set = set && fluid_settings_setint(settings, "synth.audio-groups", setup.groups) == FLUID_OK
            && fluid_settings_setint(settings, "synth.audio-channels", setup.groups) == FLUID_OK
            && fluid_settings_setint(settings, "synth.effects-groups", setup.groups) == FLUID_OK;
    }
    if (const char *bankSelect = bankSelectOf(setup.standard))
        set = set && fluid_settings_setstr(settings, "synth.midi-bank-select", bankSelect) == FLUID_OK;
    if (!set) {
        delete_fluid_settings(settings);
        return nullptr;
    }
    return settings;
}

// A synthesiser that plays SoundFonts loaded by another one lets them go
// before it goes, so that they stay with their owner.
void deleteBorrowing(fluid_settings_t *settings, fluid_synth_t *synth)
{
    while (fluid_synth_sfcount(synth) > 0)
        fluid_synth_remove_sfont(synth, fluid_synth_get_sfont(synth, 0));
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

} // namespace

std::unique_ptr<Synthesizer> Synthesizer::create(std::shared_ptr<const SoundFontFile> soundFont, int sampleRate,
                                                 const SynthSetup &setup)
{
    if (!inRange(setup))
        return nullptr;
    fluid_settings_t *settings = newSettings(sampleRate, setup);
    if (!settings)
        return nullptr;
    fluid_synth_t *synth = new_fluid_synth(settings);
    if (!synth) {
        delete_fluid_settings(settings);
        return nullptr;
    }
    std::unique_ptr<Synthesizer> made(new Synthesizer(soundFont, settings, synth, sampleRate, setup));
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
                         fluid_synth_t *synth, int sampleRate, const SynthSetup &setup)
    : m_soundFont(std::move(soundFont))
    , m_sampleRate(sampleRate)
    , m_setup(setup)
    , m_settings(settings)
    , m_synth(synth)
{
}

Synthesizer::~Synthesizer()
{
    if (m_loaded) {
        deleteBorrowing(m_settings, m_synth);
        delete_fluid_synth(m_loaded);
        delete_fluid_settings(m_loadedSettings);
        return;
    }
    delete_fluid_synth(m_synth);
    delete_fluid_settings(m_settings);
}

bool Synthesizer::renew()
{
    return renew(m_setup);
}

bool Synthesizer::renew(const SynthSetup &setup)
{
    if (m_setup.groups > 0 || setup.groups > 0 || !inRange(setup))
        return false;
    fluid_settings_t *settings = newSettings(m_sampleRate, setup);
    fluid_synth_t *fresh = settings ? new_fluid_synth(settings) : nullptr;
    if (!fresh) {
        if (settings)
            delete_fluid_settings(settings);
        return false;
    }
    // Added from the bottom of the stack up, as they were loaded: the same
    // order and the same numbers.
    fluid_synth_t *const owner = m_loaded ? m_loaded : m_synth;
    for (int i = fluid_synth_sfcount(owner) - 1; i >= 0; --i) {
        if (fluid_synth_add_sfont(fresh, fluid_synth_get_sfont(owner, i)) == FLUID_FAILED) {
            deleteBorrowing(settings, fresh);
            return false;
        }
    }
    if (m_loaded) {
        deleteBorrowing(m_settings, m_synth);
    } else {
        m_loaded = m_synth;
        m_loadedSettings = m_settings;
    }
    m_synth = fresh;
    m_settings = settings;
    m_setup = setup;
    return true;
}

void Synthesizer::render(float *interleavedStereo, int frames)
{
    // Fails only for a negative count or null buffers, which the engine never passes.
    fluid_synth_write_float(m_synth, frames, interleavedStereo, 0, 2, interleavedStereo, 1, 2);
}

// A message the synthesiser refuses (a program the SoundFont lacks, a channel out
// of range) changes nothing and the playback goes on, as on any MIDI device: the
// results of these calls are deliberately not acted upon.
void Synthesizer::sendTo(int channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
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

bool Synthesizer::renderGroups(float *const *dry, float *const *fx, int frames)
{
    const int groups = fluid_synth_count_audio_groups(m_synth);
    return fluid_synth_process(m_synth, frames, 4 * groups, const_cast<float **>(fx), 2 * groups,
                               const_cast<float **>(dry))
        == FLUID_OK;
}

void Synthesizer::makeDrums(int channel)
{
    // The kit is chosen again once the channel is a percussion one.
    int soundFont = 0, bank = 0, program = 0;
    fluid_synth_get_program(m_synth, channel, &soundFont, &bank, &program);
    fluid_synth_set_channel_type(m_synth, channel, CHANNEL_TYPE_DRUM);
    fluid_synth_bank_select(m_synth, channel, drumBank);
    fluid_synth_program_change(m_synth, channel, program);
}

void Synthesizer::makeMelodic(int channel)
{
    int soundFont = 0, bank = 0, program = 0;
    fluid_synth_get_program(m_synth, channel, &soundFont, &bank, &program);
    fluid_synth_set_channel_type(m_synth, channel, CHANNEL_TYPE_MELODIC);
    fluid_synth_bank_select(m_synth, channel, 0);
    fluid_synth_program_change(m_synth, channel, program);
}

void Synthesizer::resetAll()
{
    fluid_synth_system_reset(m_synth);
}

void Synthesizer::resetChannel(int channel)
{
    // What Reset All Controllers leaves, set as a new channel has it.
    constexpr std::pair<int, int> leftByReset[] = {
        {0, 0},   {32, 0}, // bank select
        {7, 100}, {39, 0}, // volume
        {8, 64},  {40, 0}, // balance
        {10, 64}, {42, 0}, // pan
        {70, 64}, {71, 64}, {72, 64}, {73, 64}, {74, 64}, {75, 64}, {76, 64}, {77, 64}, {78, 64}, {79, 64}, // sound
        {91, 0},  {92, 0},  {93, 0},  {94, 0},  {95, 0}, // effects depths
    };
    constexpr int allSoundOff = 120, resetAllControllers = 121, defaultBendRange = 2;
    fluid_synth_cc(m_synth, channel, allSoundOff, 0);
    fluid_synth_set_channel_type(m_synth, channel, CHANNEL_TYPE_MELODIC);
    fluid_synth_cc(m_synth, channel, resetAllControllers, 0);
    for (const auto &[controller, value] : leftByReset)
        fluid_synth_cc(m_synth, channel, controller, value);
    fluid_synth_pitch_wheel_sens(m_synth, channel, defaultBendRange);
    fluid_synth_bank_select(m_synth, channel, 0);
    fluid_synth_program_change(m_synth, channel, 0);
}

bool Synthesizer::drums(int channel) const
{
    // In XG a bank select makes drums of the channel without changing its bank.
    if (fluid_preset_t *preset = fluid_synth_get_channel_preset(m_synth, channel))
        return fluid_preset_get_banknum(preset) == drumBank;
    int soundFont = 0, bank = 0, program = 0;
    fluid_synth_get_program(m_synth, channel, &soundFont, &bank, &program);
    return bank == drumBank;
}

Synthesizer::Program Synthesizer::program(int channel) const
{
    Program played;
    int soundFont = 0;
    fluid_synth_get_program(m_synth, channel, &soundFont, &played.bank, &played.program);
    // An XG drum part keeps its melodic bank; it plays a drum kit all the same.
    if (drums(channel))
        played.bank = drumBank;
    if (fluid_preset_t *preset = fluid_synth_get_channel_preset(m_synth, channel)) {
        played.found = true;
        if (const char *name = fluid_preset_get_name(preset))
            played.preset = name;
    }
    return played;
}

bool Synthesizer::setReverb(bool on, double level)
{
    constexpr int everyGroup = -1;
    return fluid_synth_reverb_on(m_synth, everyGroup, on) == FLUID_OK
        && (!on || fluid_synth_set_reverb_group_level(m_synth, everyGroup, level) == FLUID_OK);
}

bool Synthesizer::setChorus(bool on, double level)
{
    constexpr int everyGroup = -1;
    return fluid_synth_chorus_on(m_synth, everyGroup, on) == FLUID_OK
        && (!on || fluid_synth_set_chorus_group_level(m_synth, everyGroup, level) == FLUID_OK);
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
