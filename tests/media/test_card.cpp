// The sound-card input: choosing it, failing harmlessly without a recording
// input, and, under the tests' own PulseAudio server, recording what the
// synthesiser plays on the default output (under a server in its default
// configuration: test_cardplain.cpp).
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"
#include "media/system/inputmode.h"
#include "media/system/mediasystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>
#include <optional>

using namespace mediatest;

namespace {

const QString fanfare = QStringLiteral(MIDIWAV_MIDI_DIR "/fanfare.midi");
constexpr std::int64_t fanfareMs = 2100;

// Sets an environment variable, or unsets it when `value` is null, for a
// scope; then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const char *value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

// The warnings Qt logs while it lives.
class CapturedWarnings {
public:
    CapturedWarnings()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                s_messages << text;
        });
    }
    ~CapturedWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList &messages() const { return s_messages; }

private:
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

TEST(InputMode, ChosenByMidiwavInput)
{
    struct Case {
        const char *value;
        media::InputMode mode;
        bool warns;
    };
    const Case cases[] = {
        {"", media::InputMode::Synthesizer, false},     {"synth", media::InputMode::Synthesizer, false},
        {"card", media::InputMode::SoundCard, false},   {"CARD", media::InputMode::Synthesizer, true},
        {" card", media::InputMode::Synthesizer, true}, {"micro", media::InputMode::Synthesizer, true},
    };
    for (const Case &c : cases) {
        CapturedWarnings warnings;
        EXPECT_EQ(media::inputModeFrom(QString::fromUtf8(c.value)), c.mode) << '"' << c.value << '"';
        ASSERT_EQ(warnings.messages().size(), c.warns ? 1 : 0) << '"' << c.value << '"';
        if (c.warns) {
            EXPECT_TRUE(warnings.messages().front().contains(QString::fromUtf8(c.value)));
        }
    }
}

TEST(InputMode, TheProgramsMediaSystemReadsTheVariableOnceAtStart)
{
    ScopedEnvironment soundFont("MIDIWAV_SOUNDFONT", qPrintable(smallSoundFont));
    {
        ScopedEnvironment input("MIDIWAV_INPUT", "card");
        media::MediaSystem system;
        qputenv("MIDIWAV_INPUT", "synth");
        EXPECT_EQ(system.inputMode(), media::InputMode::SoundCard);
    }
    {
        ScopedEnvironment input("MIDIWAV_INPUT", nullptr);
        media::MediaSystem system;
        EXPECT_EQ(system.inputMode(), media::InputMode::Synthesizer);
    }
}

// Runs with SDL offering no recording input that opens (see CMakeLists.txt).
class NoCardInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(writeWav(path("s1644.wav"), 2, 16, 44100, 4410)); }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
};

TEST_F(NoCardInput, RecordFailsAndLeavesTheRecorderAsItWas)
{
    media::ManualClock clock;
    media::MediaSystem system(clock, media::SoundFontSearch{smallSoundFont, {smallSoundFont}},
                              media::InputMode::SoundCard);
    media::MediaDevice &recorder = system.recorder();
    media::MediaDevice &sequencer = system.sequencer();
    recorder.setFileName(path("s1644.wav"));
    recorder.setCommand("open");
    ASSERT_TRUE(recorder.lastCommandSucceeded());
    ASSERT_EQ(recorder.length(), 100);

    recorder.setCommand("record");
    EXPECT_FALSE(recorder.lastCommandSucceeded());
    EXPECT_EQ(recorder.length(), 100); // still the template's, no recording begun

    // The conversion goes on: the file plays to its end, nothing is saved.
    sequencer.setFileName(fanfare);
    sequencer.setCommand("Open");
    sequencer.setNotify(true);
    sequencer.setCommand("play");
    int done = 0;
    QObject::connect(&sequencer, &media::MediaDevice::Done, [&] { ++done; });
    clock.advance(std::chrono::milliseconds(fanfareMs + 500));
    system.engine().syncToClock();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(done, 1);

    recorder.setFileName(path("result.wav"));
    recorder.setCommand("save");
    EXPECT_FALSE(recorder.lastCommandSucceeded());
    EXPECT_FALSE(QFile::exists(path("result.wav")));

    // Still open on its template: it plays it, then closes.
    recorder.setCommand("play");
    EXPECT_TRUE(recorder.lastCommandSucceeded());
    recorder.setCommand("stop");
    recorder.setCommand("close");
    EXPECT_TRUE(recorder.lastCommandSucceeded());
}

TEST_F(NoCardInput, TheSynthesiserInputStillRecords)
{
    ManualMedia media;
    media.recorder().setFileName(path("s1644.wav"));
    media.recorder().setCommand("open");
    media.recorder().setCommand("record");
    EXPECT_TRUE(media.recorder().lastCommandSucceeded());
    media.sequencer().setFileName(fanfare);
    media.sequencer().setCommand("Open");
    media.sequencer().setCommand("play");
    media.advanceMs(fanfareMs);
    media.recorder().setFileName(path("result.wav"));
    media.recorder().setCommand("save");
    ASSERT_TRUE(media.recorder().lastCommandSucceeded());
    EXPECT_GE(firstSound(readWav(path("result.wav"))), 0);
}

// Under SDL's dummy driver, whose recording input hears nothing, in real time.
// No round trip can be measured: the result is still cut to the synthesiser's
// length, half a second after the file's end, and it is told silent when the
// synthesiser played sound, not when the file itself is silent.
TEST(CardHearingNothing, CutsTheResultToItsLengthAndTellsASilentRecording)
{
    ASSERT_EQ(qEnvironmentVariable("SDL_AUDIODRIVER"), QLatin1String("dummy"));
    QTemporaryDir dir;
    const auto path = [&](const QString &name) { return QDir(dir.path()).filePath(name); };
    ASSERT_TRUE(writeWav(path("s1644.wav"), 2, 16, 44100, 16));
    constexpr std::uint32_t lengthMs = 1000;
    const struct {
        const char *name;
        std::vector<Message> messages;
        bool silent;
    } cases[] = {
        {"chord.mid", {{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {0, {0x90, 64, 90}}, {lengthMs, {0x80, 60, 0}}}, true},
        {"no-notes.mid", {{0, {0xC0, 0}}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Its own system each: the dummy driver opens one recording input at once.
        media::MediaSystem system(media::InputMode::SoundCard);
        ASSERT_EQ(system.waitForSoundFont(), media::SoundFontState::Loaded);
        media::MediaDevice &recorder = system.recorder();
        media::MediaDevice &sequencer = system.sequencer();
        ASSERT_TRUE(writeMidi(path(c.name), c.messages, 500, lengthMs));
        recorder.setFileName(path("s1644.wav"));
        recorder.setCommand("open");
        recorder.setCommand("record");
        ASSERT_TRUE(recorder.lastCommandSucceeded()) << "the dummy driver gave no recording input";
        sequencer.setFileName(path(c.name));
        sequencer.setCommand("Open");
        sequencer.setNotify(true);
        sequencer.setCommand("play");
        ASSERT_TRUE(waitForDone(sequencer, 10000));
        sequencer.setCommand("stop");
        pause(500);
        recorder.setFileName(path("result.wav"));
        recorder.setCommand("save");
        ASSERT_TRUE(recorder.lastCommandSucceeded());
        EXPECT_EQ(system.engine().cardStatus().roundTripFrames.load(), -1);
        EXPECT_EQ(recorder.lastSaveSilent(), c.silent);
        EXPECT_EQ(readWavHeader(path("result.wav")).frames, (lengthMs + 500) * 44100 / 1000);
        recorder.setCommand("close");
        sequencer.setCommand("close");
    }
}

// Runs under the tests' PulseAudio server (tests/media/pulse-server.sh): a null
// sink is the default output and its monitor the default input, so the card
// hears exactly what the synthesiser plays.
TEST(CardRecording, RecordsWhatTheSynthesiserPlaysOnTheDefaultOutput)
{
    ASSERT_EQ(qEnvironmentVariable("SDL_AUDIODRIVER"), QLatin1String("pulseaudio"));
    ASSERT_EQ(qEnvironmentVariable("MIDIWAV_SOUNDFONT"), smallSoundFont);
    QTemporaryDir dir;
    const auto path = [&](const QString &name) { return QDir(dir.path()).filePath(name); };
    ASSERT_TRUE(writeWav(path("s1644.wav"), 2, 16, 44100, 16));

    Wav card;
    {
        media::MediaSystem system(media::InputMode::SoundCard);
        ASSERT_EQ(system.waitForSoundFont(), media::SoundFontState::Loaded);
        // As in the program, whose output has long been open when a conversion
        // starts: the server takes a moment to start playing a new stream.
        pause(500);
        media::MediaDevice &recorder = system.recorder();
        media::MediaDevice &sequencer = system.sequencer();
        recorder.setFileName(path("s1644.wav"));
        recorder.setCommand("open");
        ASSERT_TRUE(recorder.lastCommandSucceeded());
        recorder.setCommand("record");
        ASSERT_TRUE(recorder.lastCommandSucceeded())
            << "no recording input: is the tests' PulseAudio server running at "
            << qPrintable(qEnvironmentVariable("PULSE_SERVER")) << '?';
        sequencer.setFileName(fanfare);
        sequencer.setCommand("Open");
        sequencer.setNotify(true);
        sequencer.setCommand("play");
        ASSERT_TRUE(waitForDone(sequencer, 10000));
        sequencer.setCommand("stop");
        pause(500);
        recorder.setFileName(path("card.wav"));
        recorder.setCommand("save");
        ASSERT_TRUE(recorder.lastCommandSucceeded());
        recorder.setCommand("close");
        sequencer.setCommand("close");
        card = readWav(path("card.wav"));
    }
    ASSERT_TRUE(card.ok);
    EXPECT_EQ(card.channels, 2);
    EXPECT_EQ(card.rate, 44100);
    EXPECT_EQ(card.subFormat, SF_FORMAT_PCM_16);
    // From "record" to the save, give or take the card's latency.
    EXPECT_GT(card.frames, (fanfareMs + 200) * 44100 / 1000);
    EXPECT_LT(card.frames, (fanfareMs + 2000) * 44100 / 1000);

    // The same music as the synthesiser's own recording of the file.
    ManualMedia byHand;
    byHand.recorder().setFileName(path("s1644.wav"));
    byHand.recorder().setCommand("open");
    byHand.recorder().setCommand("record");
    byHand.sequencer().setFileName(fanfare);
    byHand.sequencer().setCommand("Open");
    byHand.sequencer().setCommand("play");
    byHand.advanceMs(fanfareMs + 500);
    byHand.recorder().setFileName(path("synth.wav"));
    byHand.recorder().setCommand("save");
    const Wav synth = readWav(path("synth.wav"));
    ASSERT_TRUE(synth.ok);

    const std::int64_t cardStart = firstSound(card);
    const std::int64_t synthStart = firstSound(synth);
    ASSERT_GE(cardStart, 0) << "the card recorded silence";
    ASSERT_GE(synthStart, 0);
    // Lined up with it: the sound path's round trip is measured and taken off.
    EXPECT_LE(std::abs(cardStart - synthStart), 20 * 44100 / 1000);
    EXPECT_GE(bestCorrelation(envelope(card, 10, cardStart), envelope(synth, 10, synthStart), 5), 0.9);
}

} // namespace
