#include "mediatestkit.h"

#include "media/engine/audioengine.h"
#include "media/devices/mediadevice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mediatest {

namespace {

void putVlq(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    std::uint8_t bytes[5];
    int count = 0;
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

bool writeFrames(const QString &path, int channels, int format, int rate, const std::vector<short> &samples)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

} // namespace

bool writeMidi(const QString &path, const std::vector<Message> &messages, std::uint16_t division,
               std::uint32_t endTick)
{
    std::vector<std::uint8_t> track;
    std::uint32_t now = 0;
    for (const Message &message : messages) {
        putVlq(track, message.tick - now);
        now = message.tick;
        track.insert(track.end(), message.bytes.begin(), message.bytes.end());
    }
    putVlq(track, endTick > now ? endTick - now : 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    file.push_back(division >> 8);
    file.push_back(division & 0xFF);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    put32(file, std::uint32_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());

    QFile out(path);
    return out.open(QIODevice::WriteOnly) &&
           out.write(reinterpret_cast<const char *>(file.data()), qint64(file.size())) == qint64(file.size());
}

bool writeWav(const QString &path, int channels, int bits, int rate, std::int64_t frames)
{
    return writeFrames(path, channels, bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16, rate,
                       std::vector<short>(std::size_t(frames * channels), 0));
}

bool writeToneWav(const QString &path, int rate, std::int64_t frames)
{
    std::vector<short> samples;
    for (std::int64_t i = 0; i < frames; ++i) {
        const short value = short(std::lround(8000 * std::sin(2 * M_PI * 440 * double(i) / rate)));
        samples.push_back(value);
        samples.push_back(value);
    }
    return writeFrames(path, 2, SF_FORMAT_PCM_16, rate, samples);
}

Wav readWav(const QString &path)
{
    Wav wav;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return wav;
    wav.channels = info.channels;
    wav.rate = info.samplerate;
    wav.subFormat = info.format & SF_FORMAT_SUBMASK;
    wav.frames = info.frames;
    wav.samples.resize(std::size_t(info.frames * info.channels));
    wav.ok = sf_readf_short(file, wav.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return wav;
}

std::int64_t firstSound(const Wav &wav, int threshold)
{
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        if (std::abs(int(wav.samples[i])) >= threshold)
            return std::int64_t(i) / wav.channels;
    }
    return -1;
}

std::vector<double> envelope(const Wav &wav, int frameMs, std::int64_t from)
{
    // Window edges at exact times, so that envelopes of different rates line up.
    std::vector<double> result;
    from = std::max<std::int64_t>(from, 0);
    for (std::int64_t k = 0;; ++k) {
        const std::int64_t start = from + k * wav.rate * frameMs / 1000;
        const std::int64_t end = from + (k + 1) * wav.rate * frameMs / 1000;
        if (end > wav.frames)
            break;
        double sum = 0;
        for (std::int64_t i = start * wav.channels; i < end * wav.channels; ++i)
            sum += double(wav.samples[std::size_t(i)]) * wav.samples[std::size_t(i)];
        result.push_back(std::sqrt(sum / double((end - start) * wav.channels)));
    }
    return result;
}

double bestCorrelation(const std::vector<double> &a, const std::vector<double> &b, int maxShift)
{
    double best = -1;
    for (int shift = -maxShift; shift <= maxShift; ++shift) {
        std::vector<double> x, y;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::int64_t j = std::int64_t(i) + shift;
            if (j >= 0 && j < std::int64_t(b.size())) {
                x.push_back(a[i]);
                y.push_back(b[std::size_t(j)]);
            }
        }
        if (x.size() < 10)
            continue;
        const double mx = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
        const double my = std::accumulate(y.begin(), y.end(), 0.0) / double(y.size());
        double sxy = 0, sxx = 0, syy = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
            syy += (y[i] - my) * (y[i] - my);
        }
        if (sxx > 0 && syy > 0)
            best = std::max(best, sxy / std::sqrt(sxx * syy));
    }
    return best;
}

ManualMedia::ManualMedia(const QString &soundFont)
    : system(std::make_unique<media::MediaSystem>(
          clock, soundFont.isEmpty() ? media::SoundFontSearch{} : media::SoundFontSearch{soundFont, {soundFont}}))
{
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
    system->engine().syncToClock();
    QCoreApplication::sendPostedEvents();
}

bool convertByHand(const QString &source, const QString &templateWav, const QString &result)
{
    ManualMedia media;
    media.recorder().setFileName(templateWav);
    media.recorder().setCommand("open");
    media.recorder().setCommand("record");
    media.sequencer().setFileName(source);
    media.sequencer().setCommand("Open");
    const std::int64_t lengthMs = media.sequencer().length();
    media.sequencer().setNotify(true);
    media.sequencer().setCommand("play");
    media.advanceMs(lengthMs + 1000);
    media.recorder().setFileName(result);
    media.recorder().setCommand("save");
    return media.sequencerDone == 1 && media.recorder().lastCommandSucceeded();
}

// Runs the event loop until `device` raises Done or `limitMs` pass.
bool waitForDone(media::MediaDevice &device, int limitMs)
{
    QEventLoop loop;
    bool done = false;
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

} // namespace mediatest
