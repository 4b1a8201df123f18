// A worker renders its next file on its last synthesiser, renewed, rather
// than on a new one: every file must then sound exactly as on a new one,
// whatever file came before and wherever that one was cut off.
#include "media/render/blocksource.h"
#include "media/render/synthesizersupply.h"
#include "media/synth/enginerate.h"
#include "media/synth/midisequence.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"
#include "mediatestkit.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int rate = media::engineSampleRate;
const int block = media::engineBlockFrames;

// The first `frames` frames of a file, block by block as a conversion renders
// them, on `synth`.
std::vector<float> render(std::shared_ptr<media::Synthesizer> synth,
                          std::shared_ptr<const media::MidiSequence> sequence, std::int64_t frames)
{
    media::BlockSource source(std::move(sequence), std::move(synth), std::nullopt, block);
    std::vector<float> samples(2 * std::size_t(frames));
    for (std::int64_t done = 0; done < frames;) {
        const int n = int(std::min<std::int64_t>(block, frames - done));
        bool ok = true;
        source.render(block, ok);
        EXPECT_TRUE(ok);
        std::copy_n(source.mix(), 2 * n, samples.data() + 2 * done);
        done += n;
    }
    return samples;
}

struct Played {
    QString name;
    std::shared_ptr<const media::MidiSequence> sequence;
};

std::vector<Played> realFiles()
{
    std::vector<Played> files;
    const QDir dir(QStringLiteral(MIDIWAV_MIDI_DIR));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (auto read = media::MidiSequence::read(dir.filePath(name), rate))
            files.push_back({name, std::make_shared<const media::MidiSequence>(std::move(*read))});
    }
    return files;
}

bool sameSamples(const std::vector<float> &a, const std::vector<float> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Each real file after each other one, the one before cut off where it sounds
// (an odd frame count leaves FluidSynth's step half rendered) and at a block's end:
// the samples match a new synthesiser's, and the synthesiser was renewed.
TEST(SynthesizerRenewal, EveryFileAfterEveryOtherSoundsAsOnANewSynthesizer)
{
    media::SynthFactory factory(media::SoundFontSearch{mediatest::smallSoundFont, {mediatest::smallSoundFont}}, rate);
    ASSERT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded);
    const std::vector<Played> files = realFiles();
    ASSERT_GE(files.size(), 10u);

    // A state carried over (a reverb tail, a chorus phase) is heard from the
    // first frames on.
    const std::int64_t heard = rate / 2;
    std::vector<std::vector<float>> fresh;
    for (const Played &file : files) {
        media::SynthesizerSupply supply(factory);
        fresh.push_back(render(supply.next(), file.sequence, heard));
    }
    // One synthesiser per file before, renewed again and again.
    const std::int64_t cuts[] = {rate + 37, rate};
    int renewed = 0, pairs = 0;
    for (std::size_t before = 0; before < files.size(); ++before) {
        media::SynthesizerSupply supply(factory);
        std::shared_ptr<media::Synthesizer> synth = supply.next();
        ASSERT_TRUE(synth);
        for (std::size_t after = 0; after < files.size(); ++after) {
            if (before == after)
                continue;
            for (const std::int64_t cut : cuts) {
                render(synth, files[before].sequence, cut);
                const std::shared_ptr<media::Synthesizer> next = supply.next();
                ASSERT_TRUE(next);
                renewed += next == synth;
                ++pairs;
                EXPECT_TRUE(sameSamples(render(next, files[after].sequence, heard), fresh[after]))
                    << files[after].name.toStdString() << " after " << files[before].name.toStdString()
                    << " cut at frame " << cut;
                synth = supply.next();
            }
        }
    }
    EXPECT_EQ(renewed, pairs);
}

} // namespace
