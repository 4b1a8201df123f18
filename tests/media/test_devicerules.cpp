// What the devices take and refuse in each state, one table run against the
// real sequencer and recorder on the hand-driven clock and against the fakes
// the conversion's and the window's tests drive: a fake that takes a command
// the real device refuses would hide a caller that issues it.
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "tests/fakes/fakedevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace mediatest;
using media::MediaDevice;

namespace {

enum class Device { Sequencer, Recorder };

// Opened: open on its file, nothing played or recorded. Stopped: a recording
// stopped and kept. PlayingKept: the file playing, a recording kept beside it.
enum class State { Closed, Opened, Playing, Recording, Stopped, PlayingKept };

// The file named before the command: the one it was opened on, another good
// one, one that cannot be opened, or the result of a save.
enum class Target { Same, Other, Unreadable, Result };

struct Observed {
    bool open = false;
    bool playing = false; // a Done comes once its file has had time to end
    bool recording = false;
    bool recorded = false; // a save writes a result
    bool ticking = false; // StatusUpdate comes, its UpdateInterval being set

    bool operator==(const Observed &) const = default;
};

void PrintTo(const Observed &o, std::ostream *os)
{
    *os << (o.open ? "open" : "closed") << (o.playing ? ", playing" : "") << (o.recording ? ", recording" : "")
        << (o.recorded ? ", recorded" : "") << (o.ticking ? ", ticking" : "");
}

Observed observedIn(State state)
{
    switch (state) {
    case State::Closed:
        return {};
    case State::Opened:
        return {true, false, false, false, true};
    case State::Playing:
        return {true, true, false, false, true};
    case State::Recording:
        return {true, false, true, true, true};
    case State::Stopped:
        return {true, false, false, true, true};
    case State::PlayingKept:
        return {true, true, false, true, true};
    }
    return {};
}

constexpr qint32 sameMs = 500;
constexpr qint32 otherMs = 800;

struct Rule {
    Device device;
    State before;
    const char *command; // as issued
    Target target;
    bool succeeds;
    State after;
    qint32 lengthMs = -1; // the sequencer's length after the command; -1: not looked at
};

std::string ruleName(const Rule &r)
{
    static const char *states[] = {"Closed", "Opened", "Playing", "Recording", "Stopped", "PlayingKept"};
    static const char *targets[] = {"", "Other", "Unreadable", ""};
    return std::string(r.device == Device::Sequencer ? "Sequencer" : "Recorder") + "_" + states[int(r.before)] + "_"
        + r.command + targets[int(r.target)];
}

void PrintTo(const Rule &r, std::ostream *os)
{
    *os << ruleName(r);
}

using D = Device;
using S = State;
using T = Target;

const Rule rules[] = {
    // The sequencer: open moves it to the new file, or leaves it closed.
    {D::Sequencer, S::Closed, "Open", T::Same, true, S::Opened, sameMs},
    {D::Sequencer, S::Closed, "open", T::Unreadable, false, S::Closed, 0},
    {D::Sequencer, S::Closed, "close", T::Same, false, S::Closed, 0},
    {D::Sequencer, S::Closed, "play", T::Same, false, S::Closed, 0},
    {D::Sequencer, S::Closed, "stop", T::Same, false, S::Closed, 0},
    {D::Sequencer, S::Closed, "record", T::Same, false, S::Closed, 0},
    {D::Sequencer, S::Closed, "save", T::Result, false, S::Closed, 0},
    {D::Sequencer, S::Opened, "Open", T::Other, true, S::Opened, otherMs},
    {D::Sequencer, S::Opened, "open", T::Unreadable, false, S::Closed, 0},
    {D::Sequencer, S::Opened, "close", T::Same, true, S::Closed, 0},
    {D::Sequencer, S::Opened, "play", T::Same, true, S::Playing, sameMs},
    {D::Sequencer, S::Opened, "stop", T::Same, true, S::Opened, sameMs},
    {D::Sequencer, S::Opened, "record", T::Same, false, S::Opened, sameMs},
    {D::Sequencer, S::Opened, "save", T::Result, false, S::Opened, sameMs},
    {D::Sequencer, S::Opened, "eject", T::Same, false, S::Opened, sameMs},
    {D::Sequencer, S::Playing, "Open", T::Other, true, S::Opened, otherMs},
    {D::Sequencer, S::Playing, "open", T::Unreadable, false, S::Closed, 0},
    {D::Sequencer, S::Playing, "close", T::Same, true, S::Closed, 0},
    {D::Sequencer, S::Playing, "play", T::Same, true, S::Playing, sameMs},
    {D::Sequencer, S::Playing, "STOP", T::Same, true, S::Opened, sameMs},
    {D::Sequencer, S::Playing, "record", T::Same, false, S::Playing, sameMs},
    {D::Sequencer, S::Playing, "save", T::Result, false, S::Playing, sameMs},
    {D::Sequencer, S::Playing, "eject", T::Same, false, S::Playing, sameMs},

    // The recorder: one open at a time; recording and playing exclude each
    // other; a save needs something recorded since the open.
    {D::Recorder, S::Closed, "open", T::Same, true, S::Opened},
    {D::Recorder, S::Closed, "open", T::Unreadable, false, S::Closed},
    {D::Recorder, S::Closed, "close", T::Same, false, S::Closed},
    {D::Recorder, S::Closed, "play", T::Same, false, S::Closed},
    {D::Recorder, S::Closed, "record", T::Same, false, S::Closed},
    {D::Recorder, S::Closed, "save", T::Result, false, S::Closed},
    {D::Recorder, S::Closed, "stop", T::Same, false, S::Closed},
    {D::Recorder, S::Opened, "open", T::Other, false, S::Opened},
    {D::Recorder, S::Opened, "open", T::Unreadable, false, S::Opened},
    {D::Recorder, S::Opened, "close", T::Same, true, S::Closed},
    {D::Recorder, S::Opened, "play", T::Same, true, S::Playing},
    {D::Recorder, S::Opened, "record", T::Same, true, S::Recording},
    {D::Recorder, S::Opened, "save", T::Result, false, S::Opened},
    {D::Recorder, S::Opened, "stop", T::Same, true, S::Opened},
    {D::Recorder, S::Opened, "eject", T::Same, false, S::Opened},
    {D::Recorder, S::Recording, "open", T::Other, false, S::Recording},
    {D::Recorder, S::Recording, "Close", T::Same, true, S::Closed},
    {D::Recorder, S::Recording, "play", T::Same, false, S::Recording},
    {D::Recorder, S::Recording, "record", T::Same, true, S::Recording},
    {D::Recorder, S::Recording, "save", T::Result, true, S::Recording},
    {D::Recorder, S::Recording, "stop", T::Same, true, S::Stopped},
    {D::Recorder, S::Recording, "eject", T::Same, false, S::Recording},
    {D::Recorder, S::Stopped, "open", T::Other, false, S::Stopped},
    {D::Recorder, S::Stopped, "close", T::Same, true, S::Closed},
    {D::Recorder, S::Stopped, "play", T::Same, true, S::PlayingKept},
    {D::Recorder, S::Stopped, "record", T::Same, true, S::Recording},
    {D::Recorder, S::Stopped, "save", T::Result, true, S::Stopped},
    {D::Recorder, S::Stopped, "stop", T::Same, true, S::Stopped},
    {D::Recorder, S::Playing, "open", T::Other, false, S::Playing},
    {D::Recorder, S::Playing, "close", T::Same, true, S::Closed},
    {D::Recorder, S::Playing, "play", T::Same, true, S::Playing},
    {D::Recorder, S::Playing, "record", T::Same, false, S::Playing},
    {D::Recorder, S::Playing, "save", T::Result, false, S::Playing},
    {D::Recorder, S::Playing, "stop", T::Same, true, S::Opened},
    {D::Recorder, S::Playing, "eject", T::Same, false, S::Playing},
};

// The files, and a device of each kind with time passing for it.
class Devices {
public:
    explicit Devices(const QTemporaryDir &dir)
        : m_dir(dir)
    {
    }
    virtual ~Devices() = default;

    virtual MediaDevice &device(Device which) = 0;
    // Long enough for a recording to hold something.
    virtual void shortWhile() = 0;
    // Long enough for every playback to end, and for a tick.
    virtual void longWhile(Device which) = 0;

    QString file(Device which, Target target) const
    {
        const bool midi = which == Device::Sequencer;
        switch (target) {
        case Target::Same:
            return path(midi ? "same.mid" : "same.wav");
        case Target::Other:
            return path(midi ? "other.mid" : "other.wav");
        case Target::Unreadable:
            return path("unreadable");
        case Target::Result:
            return path("result.wav");
        }
        return {};
    }
    QString path(const char *name) const { return QDir(m_dir.path()).filePath(QLatin1String(name)); }

private:
    const QTemporaryDir &m_dir;
};

class RealDevices final : public Devices {
public:
    using Devices::Devices;
    MediaDevice &device(Device which) override
    {
        return which == Device::Sequencer ? m_media.sequencer() : m_media.recorder();
    }
    void shortWhile() override { m_media.advanceMs(200); }
    void longWhile(Device) override { m_media.advanceMs(1500); }

private:
    ManualMedia m_media;
};

class FakeDevices final : public Devices {
public:
    explicit FakeDevices(const QTemporaryDir &dir)
        : Devices(dir)
    {
        m_sequencer.setLength(file(Device::Sequencer, Target::Same), sameMs);
        m_sequencer.setLength(file(Device::Sequencer, Target::Other), otherMs);
        m_sequencer.setUnopenable(file(Device::Sequencer, Target::Unreadable));
        m_recorder.setUnopenable(file(Device::Recorder, Target::Unreadable));
    }
    MediaDevice &device(Device which) override { return fake(which); }
    void shortWhile() override {}
    void longWhile(Device which) override
    {
        fake(which).tick();
        fake(which).finishPlayback();
    }

private:
    fakes::FakeDevice &fake(Device which)
    {
        return which == Device::Sequencer ? static_cast<fakes::FakeDevice &>(m_sequencer) : m_recorder;
    }

    fakes::FakeSequencer m_sequencer;
    fakes::FakeRecorder m_recorder;
};

class DeviceRules : public ::testing::TestWithParam<std::tuple<bool, Rule>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const bool real = std::get<0>(GetParam());
        devices =
            real ? std::unique_ptr<Devices>(std::make_unique<RealDevices>(dir)) : std::make_unique<FakeDevices>(dir);
        ASSERT_TRUE(writeMidi(devices->path("same.mid"), {{0, {0x90, 60, 100}}, {100, {0x80, 60, 0}}}, 500, sameMs));
        ASSERT_TRUE(writeMidi(devices->path("other.mid"), {{0, {0x90, 64, 100}}, {100, {0x80, 64, 0}}}, 500, otherMs));
        ASSERT_TRUE(writeToneWav(devices->path("same.wav"), 22050, 22050 * 3 / 10));
        ASSERT_TRUE(writeWav(devices->path("other.wav"), 1, 8, 11025, 16));
        QFile text(devices->path("unreadable"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        ASSERT_EQ(text.write("neither MIDI nor WAV"), 20);
    }

    MediaDevice &device() { return devices->device(std::get<1>(GetParam()).device); }

    void issue(const char *command, Target target)
    {
        device().setFileName(devices->file(std::get<1>(GetParam()).device, target));
        device().setCommand(QLatin1String(command));
    }

    // Brings the device to `state`, every step taken.
    void reach(State state)
    {
        const auto step = [this](const char *command) {
            issue(command, Target::Same);
            ASSERT_TRUE(device().lastCommandSucceeded()) << command;
        };
        if (state == State::Closed)
            return;
        step("open");
        if (state == State::Playing)
            step("play");
        if (state == State::Recording || state == State::Stopped) {
            step("record");
            devices->shortWhile();
        }
        if (state == State::Stopped)
            step("stop");
    }

    // What the device shows of its state, found by letting time pass and then
    // by commands that tell the states apart; it is left changed.
    Observed observe()
    {
        Observed seen;
        int done = 0;
        int ticks = 0;
        const QMetaObject::Connection doneCounter =
            QObject::connect(&device(), &MediaDevice::Done, [&done] { ++done; });
        const QMetaObject::Connection tickCounter =
            QObject::connect(&device(), &MediaDevice::StatusUpdate, [&ticks] { ++ticks; });
        devices->longWhile(std::get<1>(GetParam()).device);
        seen.playing = done > 0;
        seen.ticking = ticks > 0;
        const QString probe = devices->path("probe.wav");
        device().setFileName(probe);
        device().setCommand(media::commandName(media::DeviceCommand::Save));
        seen.recorded = device().lastCommandSucceeded();
        EXPECT_EQ(QFile::exists(probe), seen.recorded) << "a save writes its file, a refused one nothing";
        // Playing is refused only to a closed or a recording device; stopping
        // only to a closed one.
        device().setCommand(media::commandName(media::DeviceCommand::Play));
        const bool plays = device().lastCommandSucceeded();
        device().setCommand(media::commandName(media::DeviceCommand::Stop));
        seen.open = device().lastCommandSucceeded();
        seen.recording = seen.open && !plays;
        QObject::disconnect(doneCounter);
        QObject::disconnect(tickCounter);
        return seen;
    }

    QTemporaryDir dir;
    std::unique_ptr<Devices> devices;
};

TEST_P(DeviceRules, TakeOrRefuseTheCommandAsTheStateRequires)
{
    const Rule &rule = std::get<1>(GetParam());
    device().setNotify(true);
    device().setTimeFormat(MediaDevice::TimeFormatMilliseconds);
    device().setUpdateInterval(100);
    ASSERT_NO_FATAL_FAILURE(reach(rule.before));

    issue(rule.command, rule.target);
    EXPECT_EQ(device().lastCommandSucceeded(), rule.succeeds);
    if (rule.target == Target::Result) {
        EXPECT_EQ(QFile::exists(devices->file(rule.device, rule.target)), rule.succeeds);
    }
    if (rule.lengthMs >= 0) {
        EXPECT_EQ(device().length(), rule.lengthMs);
    }
    EXPECT_EQ(observe(), observedIn(rule.after));
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceRules, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(rules)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, Rule>> &info) {
                             return std::string(std::get<0>(info.param) ? "Real_" : "Fake_")
                                 + ruleName(std::get<1>(info.param));
                         });

} // namespace
