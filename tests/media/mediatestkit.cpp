/*
 * Builds small MIDI files byte by byte and drives a media system for tests, either on a
 * hand-driven clock or on the real one. On the manual clock nothing happens by itself: each step
 * moves the clock, makes the engine catch up and then dispatches the posted events, which bump the
 * counters that a conversion reads for its verdict. The real-time helpers spin a local event loop
 * instead, so events are handled while they wait.
 */
#include "mediatestkit.h"

#include "media/devices/mediadevice.h"
#include "media/engine/audioengine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace mediatest {

namespace {

// Seven bits a byte, most significant group first, with the top bit set on all but the last byte:
// 500 splits into 3 and 0x74 and is written 0x83 0x74.
void putVlq(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    // Five groups of seven bits are enough for 32 bits.
    std::uint8_t bytes[5];
    int count = 0;
    // The test comes last so that a value of 0 still yields one byte.
    do {
        bytes[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(bytes[--count] | 0x80);
    out.push_back(bytes[0]);
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((value >> shift) & 0xFF);
}

} // namespace

bool writeMidi(const QString &path, const std::vector<Message> &messages, std::uint16_t division, std::uint32_t endTick)
{
    std::vector<std::uint8_t> track;
    std::uint32_t now = 0;
    for (const Message &message : messages) {
        // Times are stored as distances from the previous message. The ticks must not decrease, or
        // the unsigned subtraction wraps to a huge delay.
        putVlq(track, message.tick - now);
        now = message.tick;
        track.insert(track.end(), message.bytes.begin(), message.bytes.end());
    }
    // An end before the last message cannot be expressed, so it becomes a distance of 0.
    putVlq(track, endTick > now ? endTick - now : 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    // Header length 6, format 0, one track. No tempo event is written, so the MIDI default of 120
    // bpm holds.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    file.push_back(division >> 8);
    file.push_back(division & 0xFF);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put32(file, std::uint32_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());

    QFile out(path);
    return out.open(QIODevice::WriteOnly)
        && out.write(reinterpret_cast<const char *>(file.data()), qint64(file.size())) == qint64(file.size());
}

bool writeMidiTracks(const QString &path, const std::vector<std::vector<Message>> &tracks, std::uint16_t division)
{
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    file.push_back(std::uint8_t(tracks.size() >> 8));
    file.push_back(std::uint8_t(tracks.size() & 0xFF));
    file.push_back(division >> 8);
    file.push_back(division & 0xFF);
    for (const std::vector<Message> &messages : tracks) {
        std::vector<std::uint8_t> track;
        // Each track counts its ticks from 0 again, since the tracks play side by side.
        std::uint32_t now = 0;
        for (const Message &message : messages) {
            putVlq(track, message.tick - now);
            now = message.tick;
            track.insert(track.end(), message.bytes.begin(), message.bytes.end());
        }
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        put32(file, std::uint32_t(track.size()));
        file.insert(file.end(), track.begin(), track.end());
    }
    QFile out(path);
    return out.open(QIODevice::WriteOnly)
        && out.write(reinterpret_cast<const char *>(file.data()), qint64(file.size())) == qint64(file.size());
}

ManualMedia::ManualMedia(const QString &soundFont)
    : ManualMedia(soundFont.isEmpty() ? media::SoundFontSearch{} : media::SoundFontSearch{soundFont, {soundFont}})
{
}

ManualMedia::ManualMedia(media::SoundFontSearch soundFonts)
    : system(std::make_unique<media::MediaSystem>(clock, std::move(soundFonts)))
{
    // The lambdas hold `this`, so the object must stay where it was built.
    QObject::connect(&sequencer(), &media::MediaDevice::Done, [this] { ++sequencerDone; });
    QObject::connect(&sequencer(), &media::MediaDevice::StatusUpdate, [this] { ++sequencerTicks; });
    QObject::connect(&recorder(), &media::MediaDevice::Done, [this] { ++recorderDone; });
    QObject::connect(&recorder(), &media::MediaDevice::StatusUpdate, [this] { ++recorderTicks; });
}

void ManualMedia::advance(std::chrono::microseconds step)
{
    clock.advance(step);
    deliver();
}

void ManualMedia::deliver()
{
    // Syncing first lets what the engine posts in catching up go out in this same call.
    system->engine().syncToClock();
    QCoreApplication::sendPostedEvents();
}

bool convertByHand(const QString &source, const QString &templateWav, const QString &result)
{
    return convertByHand(source, templateWav, result, media::SoundFontSearch{smallSoundFont, {smallSoundFont}});
}

bool convertByHand(const QString &source, const QString &templateWav, const QString &result,
                   const media::SoundFontSearch &soundFonts)
{
    ManualMedia media(soundFonts);
    media.recorder().setFileName(templateWav);
    media.recorder().setCommand("open");
    media.recorder().setCommand("record");
    media.sequencer().setFileName(source);
    media.sequencer().setCommand("Open");
    // Read after "Open", as it decides how far the clock must move: a file of 2000 ms gets 3000.
    const std::int64_t lengthMs = media.sequencer().length();
    media.sequencer().setNotify(true);
    media.sequencer().setCommand("play");
    media.advanceMs(lengthMs + 1000);
    media.recorder().setFileName(result);
    media.recorder().setCommand("save");
    // Earlier commands are not checked one by one; Done must have come exactly once.
    return media.sequencerDone == 1 && media.recorder().lastCommandSucceeded();
}

// Runs the event loop until `device` raises Done or `limitMs` pass.
bool waitForDone(media::MediaDevice &device, int limitMs)
{
    QEventLoop loop;
    bool done = false;
    // With `loop` as context the connection ends with this call. A Done raised before it is
    // missed.
    QObject::connect(&device, &media::MediaDevice::Done, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<media::ResultRenderer::Report> reportsOf(media::ResultRenderer &renderer, std::size_t jobs)
{
    std::vector<media::ResultRenderer::Report> reports(jobs);
    while (!renderer.finished())
        for (media::ResultRenderer::Report &r : renderer.waitForReports(std::chrono::milliseconds(100)))
            reports[r.job] = std::move(r);
    // Reports that came in between the last wait and finished() turning true are collected here.
    for (media::ResultRenderer::Report &r : renderer.waitForReports(std::chrono::milliseconds(0)))
        reports[r.job] = std::move(r);
    return reports;
}

} // namespace mediatest
