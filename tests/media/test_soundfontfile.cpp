// The SoundFont is opened once for a run: what happens to the file at its path
// afterwards does not change the synthesisers made from it.
#include "media/engine/audioengine.h"
#include "media/files/filechecks.h"
#include "media/synth/midiplayer.h"
#include "media/synth/midisequence.h"
#include "media/synth/soundfont.h"
#include "media/synth/soundfontfile.h"
#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"
#include "mediatestkit.h"
#include "tests/midi/soundfontbuilder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <thread>

#include <sys/stat.h>

namespace {

const int rate = media::AudioEngine::sampleRate;

// Plays a file from the synthesiser's first frame to the end of its length.
std::vector<float> play(media::SynthFactory &factory, std::shared_ptr<media::Synthesizer> synth,
                        const media::MidiSequence &sequence)
{
    media::MidiPlayer player(factory);
    player.open(std::make_shared<const media::MidiSequence>(sequence), std::move(synth));
    player.play();
    std::vector<float> mix;
    std::vector<float> block(2 * media::AudioEngine::blockFrames);
    for (;;) {
        const int end = player.render(block.data(), media::AudioEngine::blockFrames);
        mix.insert(mix.end(), block.begin(), block.end());
        if (end != media::MidiPlayer::notEnded)
            return mix;
    }
}

// The small SoundFont with its samples silenced: a SoundFont FluidSynth loads
// as well, that sounds otherwise.
QByteArray silenced(QByteArray soundFont)
{
    const qsizetype chunk = soundFont.indexOf("smpl");
    if (chunk < 0)
        return {};
    const auto *size = reinterpret_cast<const unsigned char *>(soundFont.constData() + chunk + 4);
    const qsizetype bytes = size[0] | size[1] << 8 | size[2] << 16 | qsizetype(size[3]) << 24;
    std::fill(soundFont.begin() + chunk + 8, soundFont.begin() + chunk + 8 + bytes, '\0');
    return soundFont;
}

bool write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// What is done to the SoundFont's path once the run has started.
enum class Change { Deleted, DeletedThenPutBack, OtherFileRenamedOver, WrittenOverInPlace };

struct ChangeCase {
    const char *name;
    Change change;
    bool synthesisersAfter; // false: the later ones are refused rather than made from other sounds
};

class SoundFontChangedMidRun : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SoundFontChangedMidRun, LaterSynthesisersSoundTheSameOrAreRefused)
{
    const ChangeCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("font.sf2");
    QFile original(mediatest::smallSoundFont);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const QByteArray other = silenced(bytes);
    ASSERT_FALSE(other.isEmpty());
    ASSERT_TRUE(write(path, bytes));
    const auto sequence = media::MidiSequence::read(QStringLiteral(MIDIWAV_MIDI_DIR "/fanfare.midi"), rate);
    ASSERT_TRUE(sequence);

    media::SynthFactory factory(media::SoundFontSearch{path, {path}}, rate);
    ASSERT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded);
    std::shared_ptr<media::Synthesizer> first = factory.take();
    std::shared_ptr<media::Synthesizer> second = factory.take();
    ASSERT_TRUE(first && second);

    // Two synthesisers are out and none is waited for: the next one is made
    // after the change, when it is asked for.
    switch (c.change) {
    case Change::Deleted:
    case Change::DeletedThenPutBack:
        ASSERT_TRUE(QFile::remove(path));
        break;
    case Change::OtherFileRenamedOver:
        ASSERT_TRUE(write(dir.filePath("new.sf2"), other));
        // As an upgrade brings it: a file of another time.
        ASSERT_TRUE(setModified(dir.filePath("new.sf2"), QDateTime::currentDateTime().addDays(-1)));
        ASSERT_EQ(
            std::rename(QFile::encodeName(dir.filePath("new.sf2")).constData(), QFile::encodeName(path).constData()),
            0);
        break;
    case Change::WrittenOverInPlace:
        ASSERT_TRUE(write(path, other, QIODevice::WriteOnly | QIODevice::Truncate));
        break;
    }
    // The hash a sidecar records is of the file the synthesisers read, whatever
    // the path names by now; there is none once that file is written over.
    const std::shared_ptr<const media::SoundFontFile> opened = factory.soundFontFile();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->sha256(),
              c.synthesisersAfter ? QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() : QByteArray());
    std::shared_ptr<media::Synthesizer> third = factory.take();
    if (c.change == Change::DeletedThenPutBack) {
        ASSERT_TRUE(write(path, bytes));
    }
    std::shared_ptr<media::Synthesizer> fourth = factory.take();

    const std::vector<float> expected = play(factory, first, *sequence);
    // The silenced font does sound otherwise, so a synthesiser made from it is told apart.
    {
        QTemporaryDir silentDir;
        ASSERT_TRUE(write(silentDir.filePath("silent.sf2"), other));
        media::SynthFactory silentFactory(media::SoundFontSearch{silentDir.filePath("silent.sf2"), {}}, rate);
        ASSERT_NE(play(silentFactory, silentFactory.take(), *sequence), expected);
    }
    if (!c.synthesisersAfter) {
        EXPECT_FALSE(third);
        EXPECT_FALSE(fourth);
        return;
    }
    ASSERT_TRUE(third);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(play(factory, second, *sequence), expected);
    EXPECT_EQ(play(factory, third, *sequence), expected);
    EXPECT_EQ(play(factory, fourth, *sequence), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundFontChangedMidRun,
                         ::testing::Values(ChangeCase{"deleted", Change::Deleted, true},
                                           ChangeCase{"deletedThenPutBack", Change::DeletedThenPutBack, true},
                                           ChangeCase{"otherFileRenamedOver", Change::OtherFileRenamedOver, true},
                                           ChangeCase{"writtenOverInPlace", Change::WrittenOverInPlace, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Synthesisers made from one open file on several threads at once each read it
// at their own position, and all sound alike.
TEST(SoundFontFile, SynthesisersMadeOnSeveralThreadsAtOnceSoundAlike)
{
    const auto soundFont = media::SoundFontFile::open(QFile::encodeName(mediatest::smallSoundFont).toStdString());
    ASSERT_TRUE(soundFont);
    constexpr int threads = 3;
    std::vector<std::vector<float>> mixes(threads);
    std::vector<std::thread> makers;
    for (int i = 0; i < threads; ++i) {
        makers.emplace_back([&soundFont, &mix = mixes[i]] {
            std::unique_ptr<media::Synthesizer> synth = media::Synthesizer::create(soundFont, rate);
            if (!synth)
                return;
            // A program of its own before the note, read when it is chosen.
            synth->sendTo(0, 0xC0, 48, 0);
            synth->sendTo(0, 0x90, 60, 100);
            mix.resize(2 * 4096);
            synth->render(mix.data(), 4096);
        });
    }
    for (std::thread &maker : makers)
        maker.join();
    ASSERT_FALSE(mixes[0].empty());
    EXPECT_NE(std::count(mixes[0].begin(), mixes[0].end(), 0.0f), std::ptrdiff_t(mixes[0].size()));
    for (int i = 1; i < threads; ++i)
        EXPECT_EQ(mixes[i], mixes[0]) << "thread " << i;
}

// How many of this process's file descriptors are open on `path`.
int descriptorsOn(const QString &path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        count += QFile::symLinkTarget(fds.filePath(fd)) == path ? 1 : 0;
    return count;
}

// SoundFonts stacked are each opened once, when they load, and every
// synthesiser reads those files: deleting them meanwhile changes nothing.
TEST(SoundFontFile, StackedSoundFontsAreOpenedOnceForEverySynthesiser)
{
    QTemporaryDir dir;
    const QString top = dir.filePath("top.sf2");
    const QString below = dir.filePath("below.sf2");
    QFile small(mediatest::smallSoundFont);
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    const QByteArray smallBytes = small.readAll();
    ASSERT_TRUE(write(top, silenced(smallBytes)));
    ASSERT_TRUE(write(below, smallBytes));

    media::SoundFontSearch search{top, {top}};
    search.stacked = {below};
    media::SynthFactory factory(search, rate);
    ASSERT_EQ(factory.waitUntilSettled(), media::SoundFontState::Loaded);
    std::vector<std::shared_ptr<media::Synthesizer>> synths = {factory.take(), factory.make(), factory.make()};
    EXPECT_EQ(descriptorsOn(top), 1);
    EXPECT_EQ(descriptorsOn(below), 1);
    ASSERT_TRUE(QFile::remove(top) && QFile::remove(below));
    synths.push_back(factory.make());
    synths.push_back(factory.take());
    for (const std::shared_ptr<media::Synthesizer> &synth : synths)
        EXPECT_TRUE(synth);
    const std::shared_ptr<const media::SoundFontFile> opened = factory.soundFontFile();
    ASSERT_TRUE(opened && opened->below());
    EXPECT_FALSE(opened->below()->below());
    EXPECT_EQ(opened->below()->sha256(), QCryptographicHash::hash(smallBytes, QCryptographicHash::Sha256).toHex());
    for (std::shared_ptr<media::Synthesizer> &synth : synths)
        factory.dispose(std::move(synth));
}

// Without waiting: a FIFO opened for reading waits for a writer that may
// never come, so a run given one would hang.
TEST(SoundFontFile, OpensOnlyAnExistingRegularFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.sf2");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        int error;
    } cases[] = {
        {dir.filePath("missing.sf2"), ENOENT}, {dir.path(), EISDIR},           {fifo, media::notRegularFile},
        {"/dev/null", media::notRegularFile},  {mediatest::smallSoundFont, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(media::soundFontFileError(c.path), c.error);
        EXPECT_EQ(media::SoundFontFile::open(QFile::encodeName(c.path).toStdString()) != nullptr, c.error == 0);
    }
}

// The usual folder's search passes over what is not a regular file, without
// waiting on it.
TEST(SoundFontFile, TheSearchPassesOverWhatIsNotARegularFile)
{
    QTemporaryDir dir;
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("default-GM.sf2")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("a.sf2"));
    ASSERT_TRUE(QFile::copy(mediatest::smallSoundFont, dir.filePath("b.sf2")));
    EXPECT_EQ(media::findSoundFont(QString(), dir.path()).path, dir.filePath("b.sf2"));
}

// One second of middle A held on channel 1 by a synthesiser of `factory`'s
// SoundFont, the left side.
std::vector<float> heldNote(media::SynthFactory &factory)
{
    std::shared_ptr<media::Synthesizer> synth = factory.make();
    if (!synth)
        return {};
    synth->sendTo(0, 0x90, 69, 100);
    std::vector<float> mix(2 * rate);
    synth->render(mix.data(), rate);
    factory.dispose(std::move(synth));
    std::vector<float> left;
    for (std::size_t i = 0; i < mix.size(); i += 2)
        left.push_back(mix[i]);
    return left;
}

double rmsOf(const std::vector<float> &samples)
{
    double sum = 0;
    for (const float sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The frequency heard, from the upward zero crossings of the last half second.
double frequencyOf(const std::vector<float> &samples)
{
    int crossings = 0;
    for (std::size_t i = samples.size() / 2 + 1; i < samples.size(); ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    return crossings * 2.0;
}

// An SF3 SoundFont (Ogg Vorbis samples) made from a tiny SF2 is found by the
// search in the .sf3 folder when the .sf2 one has none, loads through the
// file opened once, and sounds as its SF2 does: the same pitch, nearly the
// same level.
TEST(SoundFontFile, AnSf3FromTheSearchSoundsAsItsSf2)
{
    QTemporaryDir sf2Folder, sf3Folder, scratch;
    const QString sf2 = scratch.filePath("tiny.sf2"); // beside, not in the folders searched
    const QString sf3 = QDir(sf3Folder.path()).filePath("default-GM.sf3");
    ASSERT_TRUE(miditest::writeSf3(miditest::tinySoundFont(0, 0), QFile::encodeName(sf2).toStdString(),
                                   QFile::encodeName(sf3).toStdString()));
    media::SoundFontChoices choices;
    choices.folders = {{sf2Folder.path(), QStringLiteral("sf2")}, {sf3Folder.path(), QStringLiteral("sf3")}};
    const media::SoundFontSearch found = media::findSoundFont(choices);
    ASSERT_EQ(found.path, sf3);

    media::SynthFactory fromSf3(found, rate);
    ASSERT_EQ(fromSf3.waitUntilSettled(), media::SoundFontState::Loaded);
    EXPECT_EQ(descriptorsOn(sf3), 1);
    media::SynthFactory fromSf2(media::SoundFontSearch{sf2, {sf2}}, rate);
    ASSERT_EQ(fromSf2.waitUntilSettled(), media::SoundFontState::Loaded);

    const std::vector<float> compressed = heldNote(fromSf3);
    const std::vector<float> plain = heldNote(fromSf2);
    ASSERT_GT(rmsOf(plain), 0.01);
    EXPECT_NE(compressed, plain) << "the SF3's samples are not those of the SF2";
    // Within what Ogg Vorbis coding of so short a loop takes away (about 1 dB).
    EXPECT_NEAR(20 * std::log10(rmsOf(compressed) / rmsOf(plain)), 0.0, 1.5);
    EXPECT_NEAR(frequencyOf(compressed), 441.0, 4.0);
    EXPECT_NEAR(frequencyOf(plain), 441.0, 4.0);
}

// A DLS file, whatever its name, is refused by the rule of every SoundFont
// with the reason told; it is never opened as a SoundFont.
TEST(SoundFontFile, ADlsFileIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    const QByteArray dls = QByteArray("RIFF\x04\x00\x00\x00"
                                      "DLS ",
                                      12);
    const QByteArray form = QByteArray("RIFF\x04\x00\x00\x00"
                                       "DLX ",
                                       12);
    const struct {
        const char *name;
        QByteArray bytes;
        int error;
    } cases[] = {
        {"piano.dls", dls, media::dlsFile},
        {"piano.sf2", dls, media::dlsFile},
        {"other.dls", form, 0}, // FluidSynth's to judge
        {"short.dls", QByteArray("RIFF"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(write(path, c.bytes));
        EXPECT_EQ(media::soundFontFileError(path), c.error);
        EXPECT_EQ(media::SoundFontFile::open(QFile::encodeName(path).toStdString()) != nullptr, c.error == 0);
        EXPECT_EQ(media::refusedKind(path).isEmpty(), c.error == 0);
    }
    EXPECT_EQ(media::soundFontReason(media::dlsFile),
              QStringLiteral("fichier DLS, non pris en charge ; seules les SoundFonts SF2 et SF3 se chargent"));
    EXPECT_EQ(media::soundFontReason(EISDIR), media::fileReason(EISDIR));

    media::SynthFactory factory(media::SoundFontSearch{dir.filePath("piano.dls"), {dir.filePath("piano.dls")}}, rate);
    EXPECT_EQ(factory.waitUntilSettled(), media::SoundFontState::Unusable);
    EXPECT_EQ(factory.unusable(), dir.filePath("piano.dls"));
}

} // namespace
