/*
 * Turns the ranges of a draw into one file's concrete variation and carries that to the notes and
 * the synthesiser. Each kind of value comes from a stream of its own, keyed by name, so drawing
 * one more or one fewer leaves the others as they were. What is not drawn keeps its fixed value,
 * and noteMover() and applyEffects() skip what is at its default.
 */
#include "media/render/variation.h"

#include "media/synth/synthesizer.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// To the nearest thousandth, as the records write it; the values drawn are
// never negative.
double thousandths(double value)
{
    // 1.23456 becomes floor(1235.06) / 1000, which is 1.235.
    return std::floor(value * 1000 + 0.5) / 1000;
}

std::uint64_t bigEndian64(const QByteArray &bytes)
{
    std::uint64_t value = 0;
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
    // overwrite the bits already shifted in.
    for (int i = 0; i < 8; ++i)
        value = value << 8 | std::uint8_t(bytes[i]);
    return value;
}

} // namespace

DrawStream::DrawStream(std::uint64_t seed, const QByteArray &sourceSha256, const char *name)
{
    const QByteArray text = QByteArray::number(quint64(seed)) + ' ' + sourceSha256.toLower() + ' ' + name;
    m_state = bigEndian64(QCryptographicHash::hash(text, QCryptographicHash::Sha256));
}

std::uint64_t DrawStream::next()
{
    // SplitMix64, as Steele, Lea and Flood give it.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double DrawStream::unit()
{
    // A double holds 53 bits exactly, so the largest draw stays below 1 instead of rounding up to
    // it.
    return double(next() >> 11) * 0x1.0p-53;
}

int DrawStream::whole(int lowest, int highest)
{
    // Counted in double because the difference of two ints can overflow an int. From -2 to 2 the
    // count is 5, and a unit() of 0.5 gives -2 + floor(2.5) = 0.
    const double count = double(highest) - double(lowest) + 1;
    return lowest + int(std::floor(unit() * count));
}

Variation drawVariation(const Variation &fixed, const VariationDraw &draw, const QByteArray &sourceSha256)
{
    Variation drawn = fixed;
    const auto stream = [&](const char *name) { return DrawStream(draw.seed, sourceSha256, name); };
    const auto real = [&](const char *name, const DrawRange<double> &range) {
        return thousandths(range.lowest + stream(name).unit() * (range.highest - range.lowest));
    };
    if (draw.transpose)
        drawn.transpose = stream("transpose").whole(draw.transpose->lowest, draw.transpose->highest);
    if (draw.tempo)
        drawn.tempo = real("tempo", *draw.tempo);
    if (draw.reverb)
        drawn.reverb = EffectLevel{EffectLevel::Kind::Level, real("reverb", *draw.reverb)};
    if (draw.programFamily) {
        // One stream serves every family, so the order of the array decides which draw each gets.
        DrawStream families = stream("program");
        drawn.programFamily = true;
        for (int &shift : drawn.familyShift)
            shift = families.whole(0, programFamilySize - 1);
    }
    // A count below 1 is taken as 1, which keeps the range from ending below its start.
    if (draw.soundFont)
        drawn.soundFont = stream("soundfont").whole(0, std::max(draw.soundFontCount, 1) - 1);
    return drawn;
}

std::optional<NoteMover> noteMover(const Variation &variation)
{
    if (variation.transpose == 0 && !variation.programFamily)
        return std::nullopt;
    std::optional<std::array<int, programFamilies>> familyShift;
    if (variation.programFamily)
        familyShift = variation.familyShift;
    return NoteMover(variation.transpose, familyShift);
}

bool applyEffects(Synthesizer &synth, const Variation &variation)
{
    using Kind = EffectLevel::Kind;
    const EffectLevel &reverb = variation.reverb;
    const EffectLevel &chorus = variation.chorus;
    // A refused reverb ends the expression, and the chorus is then not set.
    return (reverb.kind == Kind::Default || synth.setReverb(reverb.kind == Kind::Level, reverb.level))
        && (chorus.kind == Kind::Default || synth.setChorus(chorus.kind == Kind::Level, chorus.level));
}

QString effectText(const EffectLevel &effect)
{
    switch (effect.kind) {
    case EffectLevel::Kind::Default:
        return QStringLiteral("default");
    case EffectLevel::Kind::Off:
        return QStringLiteral("off");
    case EffectLevel::Kind::Level:
        break;
    }
    return QString::number(effect.level, 'g', 6);
}

} // namespace media
