// The sound-card input under a PulseAudio server in its default configuration
// (pulse-server.sh "plain"): 16-bit samples, the default latencies and
// rewinds, as on an ordinary desktop. A conversion in the sound-card mode must
// give the synthesiser's result but for the sound path.
//
// The conversions run in midiwav_cardconversion: this program suspends the
// server's sink with pactl in the middle of one, and runs no engine of its own.
#include "mediatestkit.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace mediatest;

namespace {

const QString fanfare = QStringLiteral(MIDIWAV_MIDI_DIR "/fanfare.midi");
const QString nyquist = QStringLiteral(MIDIWAV_MIDI_DIR "/nyquist_test.mid");
constexpr int enginePerMs = 44100 / 1000;
// The helper program starts a media system and waits for the sink before it
// plays; slow under the sanitizers.
constexpr int helperLimitMs = 60000;

// Last frame where any channel's magnitude reaches `threshold`, or -1.
std::int64_t lastSound(const Wav &wav, int threshold = 64)
{
    for (std::size_t i = wav.samples.size(); i-- > 0;) {
        if (std::abs(wav.samples[i]) >= threshold)
            return std::int64_t(i) / wav.channels;
    }
    return -1;
}

struct CardResult {
    Wav wav;
    int gaps = -1;
    std::int64_t roundTripFrames = -1;
};

// Before a program is started: were threads of this one running, ThreadSanitizer
// would stop watching its main thread.
void expectNoThreadButTheMainOne()
{
    EXPECT_EQ(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1)
        << "a program started while threads of the test run";
}

void startHelper(QProcess &helper, const char *mode, const QString &dir, const QString &midi)
{
    expectNoThreadButTheMainOne();
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(MIDIWAV_CARD_CONVERSION), {QString::fromLatin1(mode), midi, dir});
}

bool helperSucceeded(QProcess &helper)
{
    return helper.waitForFinished(helperLimitMs) && helper.exitStatus() == QProcess::NormalExit
        && helper.exitCode() == 0;
}

// The next line the helper prints, without its end; empty when none comes.
QByteArray nextLine(QProcess &helper)
{
    while (!helper.canReadLine()) {
        if (!helper.waitForReadyRead(helperLimitMs))
            return {};
    }
    return helper.readLine().trimmed();
}

// Converts `midi` as the window does, in the stereo 16-bit 44.1 kHz format;
// `whilePlaying` runs once the playback has started.
CardResult convertThroughCard(const QString &dir, const QString &midi, const std::function<void()> &whilePlaying)
{
    CardResult out;
    QProcess helper;
    startHelper(helper, "card", dir, midi);
    if (nextLine(helper) != "playing")
        return out;
    whilePlaying();
    if (!helperSucceeded(helper))
        return out;
    // "gaps COUNT round-trip FRAMES"
    const QList<QByteArray> words = nextLine(helper).split(' ');
    if (words.size() != 4 || words[0] != "gaps" || words[2] != "round-trip")
        return out;
    out.gaps = words[1].toInt();
    out.roundTripFrames = words[3].toLongLong();
    out.wav = readWav(QDir(dir).filePath("card.wav"));
    return out;
}

// The synthesiser's own recording of `midi` on the hand-driven clock, to one
// second after its end.
Wav synthesiserResult(const QString &dir, const QString &midi)
{
    QProcess helper;
    startHelper(helper, "synth", dir, midi);
    return helperSucceeded(helper) ? readWav(QDir(dir).filePath("synth.wav")) : Wav();
}

bool pactl(const QStringList &arguments)
{
    expectNoThreadButTheMainOne();
    return QProcess::execute(QStringLiteral("pactl"), arguments) == 0;
}

TEST(CardOnOrdinaryServer, GivesTheSynthesisersResultButForTheSoundPath)
{
    ASSERT_EQ(qEnvironmentVariable("SDL_AUDIODRIVER"), QLatin1String("pulseaudio"));
    QTemporaryDir dir;
    const CardResult card = convertThroughCard(dir.path(), fanfare, [] {});
    ASSERT_TRUE(card.wav.ok) << "no recording: is the tests' PulseAudio server running at "
                             << qPrintable(qEnvironmentVariable("PULSE_SERVER")) << '?';
    const Wav synth = synthesiserResult(dir.path(), fanfare);
    ASSERT_TRUE(synth.ok);
    EXPECT_EQ(card.wav.channels, 2);
    EXPECT_EQ(card.wav.subFormat, SF_FORMAT_PCM_16);
    EXPECT_EQ(card.gaps, 0);

    const std::int64_t lengthError = card.wav.frames - synth.frames;
    const std::int64_t alignment = firstSound(card.wav) - firstSound(synth);
    const std::int64_t decayEnd = lastSound(card.wav) - lastSound(synth);
    const double correlation = bestCorrelation(envelope(card.wav, 10), envelope(synth, 10), 2);
    std::printf("sound-card result: length error %.1f ms, alignment %.1f ms, end of the decay %.1f ms, "
                "envelope correlation %.3f, round trip %.1f ms\n",
                double(lengthError) / enginePerMs, double(alignment) / enginePerMs, double(decayEnd) / enginePerMs,
                correlation, double(card.roundTripFrames) / enginePerMs);
    EXPECT_GT(card.roundTripFrames, 0);
    EXPECT_LE(std::abs(lengthError), 50 * enginePerMs);
    ASSERT_GE(firstSound(card.wav), 0) << "the card recorded silence";
    EXPECT_LE(std::abs(alignment), 20 * enginePerMs);
    // The last note dies away in the result as in the synthesiser's.
    EXPECT_LE(std::abs(decayEnd), 50 * enginePerMs);
    EXPECT_GE(correlation, 0.95);
}

TEST(CardOnOrdinaryServer, AStalledInputIsCountedAsAGap)
{
    ASSERT_EQ(qEnvironmentVariable("SDL_AUDIODRIVER"), QLatin1String("pulseaudio"));
    QTemporaryDir dir;
    bool suspended = false;
    bool resumed = false;
    const CardResult card = convertThroughCard(dir.path(), nyquist, [&] {
        pause(1000);
        suspended = pactl({"suspend-sink", "midiwav_tests", "1"});
        pause(700);
        resumed = pactl({"suspend-sink", "midiwav_tests", "0"});
    });
    ASSERT_TRUE(suspended && resumed) << "pactl could not suspend the tests' sink";
    ASSERT_TRUE(card.wav.ok);
    EXPECT_GE(card.gaps, 1);
    // Still the whole length: silence stands in for what the input never delivered.
    const Wav synth = synthesiserResult(dir.path(), nyquist);
    ASSERT_TRUE(synth.ok);
    EXPECT_LE(std::abs(card.wav.frames - synth.frames), 50 * enginePerMs);
}

} // namespace
