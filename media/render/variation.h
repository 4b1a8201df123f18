#pragma once

#include "media/synth/notemover.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace media {

class Synthesizer;

// The level of a FluidSynth effect unit (reverb or chorus) for a rendering:
// FluidSynth's own, a level of its own, or off.
struct EffectLevel {
    enum class Kind { Default, Level, Off };
    Kind kind = Kind::Default;
    double level = 0; // with Level: what fluid_synth_set_*_group_level() takes, 0 to 1
    bool operator==(const EffectLevel &) const = default;
};

// What a job changes of its file's rendering, beyond the file itself, for a
// dataset's variety. The default changes nothing: the bytes are the plain
// rendering's. The tempo is changed while the file is read, since frames
// come from the tempo map, so that the length rules follow it; the notes and
// programs as they are played (noteMover()), on the channels the synthesiser
// plays melodic then.
struct Variation {
    int transpose = 0; // semitones, melodic channels only
    double tempo = 1; // 2 plays twice as fast
    EffectLevel reverb;
    EffectLevel chorus;
    // With programFamily, each melodic program change to a program of the
    // General MIDI family f (programs 8f to 8f + 7) goes to the program
    // `familyShift[f]` places further on within that family, wrapping round.
    bool programFamily = false;
    std::array<int, programFamilies> familyShift{};
    // Of the SoundFonts given, the one that plays this file alone; -1: all of
    // them, stacked.
    int soundFont = -1;

    bool operator==(const Variation &) const = default;
};

// A closed range of values to draw from.
template<typename T>
struct DrawRange {
    T lowest{};
    T highest{};
    bool operator==(const DrawRange &) const = default;
};

// What --random draws for each file, from its seed and the file's SHA-256
// alone: never from its place in a list, so that every share and every run
// draws the same for it.
struct VariationDraw {
    std::uint64_t seed = 0;
    std::optional<DrawRange<int>> transpose;
    std::optional<DrawRange<double>> tempo;
    std::optional<DrawRange<double>> reverb;
    bool programFamily = false;
    bool soundFont = false; // one of soundFontCount SoundFonts
    int soundFontCount = 1;

    bool operator==(const VariationDraw &) const = default;
    bool drawsAnything() const { return transpose || tempo || reverb || programFamily || soundFont; }
};

// The stream of a draw: SplitMix64 from the first 8 bytes, big-endian, of the
// SHA-256 of "SEED SOURCE_SHA256 NAME" (the seed in decimal, the source's
// hash in lowercase hexadecimal, the name of what is drawn), so that each
// value drawn depends on nothing else.
class DrawStream {
public:
    DrawStream(std::uint64_t seed, const QByteArray &sourceSha256, const char *name);
    std::uint64_t next();
    // Uniform in [0, 1): the top 53 bits of next() over 2^53.
    double unit();
    // From `lowest` to `highest`, both included: lowest + floor(unit() * count).
    int whole(int lowest, int highest);

private:
    std::uint64_t m_state = 0;
};

// `fixed` with the values `draw` draws for a source of that SHA-256 laid
// over it. Reals are rounded to the thousandth, so that what is recorded is
// what was played.
Variation drawVariation(const Variation &fixed, const VariationDraw &draw, const QByteArray &sourceSha256);

// What moves the notes of the melodic channels by `variation.transpose` and
// their programs within their family; none when the variation changes
// neither.
std::optional<NoteMover> noteMover(const Variation &variation);

// Sets the synthesiser's reverb and chorus as the variation has them; with
// FluidSynth's own, changes nothing. False when FluidSynth refuses.
bool applyEffects(Synthesizer &synth, const Variation &variation);

// As the sidecar and the report write them: "1.25"; "off", "default" or the level.
QString effectText(const EffectLevel &effect);

} // namespace media
