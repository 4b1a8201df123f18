#include "media/render/variation.h"

#include "media/synth/midisequence.h"
#include "media/synth/synthesizer.h"

#include <QCryptographicHash>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <span>
#include <vector>

namespace media {

namespace {

constexpr int drumChannel = 9;
constexpr int channels = 16;
constexpr int keys = 128;
constexpr int familySize = 8;

// To the nearest thousandth, as the records write it; the values drawn are
// never negative.
double thousandths(double value)
{
    return std::floor(value * 1000 + 0.5) / 1000;
}

// Which channels FluidSynth plays drums on as the file goes, as FluidSynth
// 2.3 decides with its default settings (device 0). At first and after a GS
// reset it follows GS: the 10th channel, and those a "use for rhythm part"
// message (F0 41 dev 42 12 40 1p 15 vv sum F7) turns to drums or back. After
// a GM or GM2 system on it follows GM: the 10th alone. After an XG system on
// it follows XG: a bank select (controller 0) of 120 or more turns a channel
// to drums, a lower one back, the 10th staying drums. Each of these resets
// makes the 10th the only drum channel again. Messages for another device
// (as 0x10), and GS ones whose checksum is wrong, change nothing, as
// FluidSynth ignores them.
class DrumChannels {
public:
    DrumChannels() { reset(Mode::Gs); }
    bool drums(int channel) const { return m_drums[std::size_t(channel)]; }
    void take(std::span<const std::uint8_t> sysex)
    {
        if (sysex.size() < 2 || (sysex[1] != thisDevice && sysex[1] != everyDevice))
            return;
        const auto is = [&](std::initializer_list<int> bytes) {
            return sysex.size() == bytes.size()
                && std::equal(bytes.begin(), bytes.end(), sysex.begin(),
                              [](int a, std::uint8_t b) { return a < 0 || a == b; });
        };
        if (is({0x7E, -1, 0x09, 0x01}) || is({0x7E, -1, 0x09, 0x03}))
            reset(Mode::Gm);
        else if (is({0x43, -1, 0x4C, 0x00, 0x00, 0x7E, 0x00}))
            reset(Mode::Xg);
        else if (is({0x41, -1, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, -1}) && rolandSummed(sysex))
            reset(Mode::Gs);
        else if (m_mode == Mode::Gs && is({0x41, -1, 0x42, 0x12, 0x40, -1, 0x15, -1, -1}) && (sysex[5] & 0xF0) == 0x10
                 && sysex[7] <= 2 && rolandSummed(sysex))
            m_drums[std::size_t(partChannel(sysex[5] & 0x0F))] = sysex[7] != 0;
    }
    void bankSelect(int channel, int bank)
    {
        if (m_mode == Mode::Xg && channel != drumChannel)
            m_drums[std::size_t(channel)] = bank >= 120;
        else if (m_mode == Mode::Xg && bank >= 120)
            m_drums.set(drumChannel);
    }

private:
    enum class Mode { Gs, Gm, Xg };
    static constexpr std::uint8_t thisDevice = 0x00; // FluidSynth's synth.device-id
    static constexpr std::uint8_t everyDevice = 0x7F;
    void reset(Mode mode)
    {
        m_mode = mode;
        m_drums.reset();
        m_drums.set(drumChannel);
    }
    // A Roland DT1 message's checksum: its address and data bytes, and the
    // sum, add up to a multiple of 128.
    static bool rolandSummed(std::span<const std::uint8_t> sysex)
    {
        int sum = 0;
        for (std::size_t i = 4; i < sysex.size(); ++i)
            sum += sysex[i];
        return sum % 128 == 0;
    }
    // GS parts: the first is the 10th channel, then the 1st to the 9th, then
    // the 11th on.
    static int partChannel(int part) { return part == 0 ? drumChannel : part <= drumChannel ? part - 1 : part; }
    Mode m_mode = Mode::Gs;
    std::bitset<channels> m_drums;
};

std::uint64_t bigEndian64(const QByteArray &bytes)
{
    std::uint64_t value = 0;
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
    return double(next() >> 11) * 0x1.0p-53;
}

int DrawStream::whole(int lowest, int highest)
{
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
        DrawStream families = stream("program");
        drawn.programFamily = true;
        for (int &shift : drawn.familyShift)
            shift = families.whole(0, familySize - 1);
    }
    if (draw.soundFont)
        drawn.soundFont = stream("soundfont").whole(0, std::max(draw.soundFontCount, 1) - 1);
    return drawn;
}

void applyVariation(MidiSequence &sequence, const Variation &variation)
{
    if (!variation.changesNotes())
        return;
    DrumChannels drums;
    // Per channel and key as struck: how far its note was moved, so that its
    // note-off and pressure follow it even if the channel changed meanwhile;
    // a note moved off the keyboard is left out with them.
    constexpr int leftOut = keys;
    std::vector<int> moved(std::size_t(channels * keys), 0);
    std::vector<MidiSequence::Message> kept;
    kept.reserve(sequence.messages.size());
    for (MidiSequence::Message message : sequence.messages) {
        if (message.status == 0xF0) {
            drums.take(std::span(sequence.sysex).subspan(message.sysexOffset, message.sysexSize));
            kept.push_back(message);
            continue;
        }
        const int kind = message.status & 0xF0;
        const int channel = message.status & 0x0F;
        if (kind == 0xB0 && message.data1 == 0)
            drums.bankSelect(channel, message.data2);
        const bool melodic = !drums.drums(channel);
        // A data byte is 7 bits in any file read; one made otherwise is
        // played as it is.
        if (message.data1 >= keys) {
            kept.push_back(message);
            continue;
        }
        if (kind == 0xC0 && melodic && variation.programFamily) {
            const int family = message.data1 / familySize;
            message.data1 =
                std::uint8_t(family * familySize
                             + (message.data1 % familySize + variation.familyShift[std::size_t(family)]) % familySize);
        } else if (kind == 0x80 || kind == 0x90 || kind == 0xA0) {
            int &shift = moved[std::size_t(channel * keys + message.data1)];
            if (kind == 0x90 && message.data2 > 0) {
                const int key = message.data1 + (melodic ? variation.transpose : 0);
                shift = key < 0 || key >= keys ? leftOut : key - message.data1;
            }
            if (shift == leftOut)
                continue;
            message.data1 = std::uint8_t(message.data1 + shift);
        }
        kept.push_back(message);
    }
    sequence.messages = std::move(kept);
}

bool applyEffects(Synthesizer &synth, const Variation &variation)
{
    using Kind = EffectLevel::Kind;
    const EffectLevel &reverb = variation.reverb;
    const EffectLevel &chorus = variation.chorus;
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
