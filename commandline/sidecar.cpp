#include "commandline/sidecar.h"

#include "commandline/stemrecords.h"
#include "media/files/filename.h"
#include "media/wav/savefile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace commandline {

namespace {

// Far more than any sidecar this program writes: a longer file is not one.
constexpr qint64 largestSidecar = 256 * 1024;

// What a sidecar must say alike for its result to be what this run would make:
// every key that tells how its bytes were made.
const char *const identityKeys[] = {"midiwav", "fluidsynth", "soundfont_sha256", "source_sha256",
                                    "format",  "channels",   "bits_per_sample",  "sample_rate", "stems"};
// Keys added later, and what a sidecar without them was made with.
const struct {
    const char *key;
    const char *before;
} laterIdentityKeys[] = {{"type", "wav"}, {"tail", "0.5"}, {"normalize", "none"}};

QJsonArray soundFontArray(const std::vector<SoundFontRecord> &soundFonts)
{
    QJsonArray array;
    for (const SoundFontRecord &soundFont : soundFonts)
        array.append(QJsonObject{{QStringLiteral("path"), soundFont.path},
                                 {QStringLiteral("sha256"), QString::fromLatin1(soundFont.sha256)}});
    return array;
}

// The SoundFonts' SHA-256 of a sidecar's stack, in order; their paths do not
// make the bytes, as the path of a SoundFont alone does not.
QJsonArray stackHashes(const QJsonObject &sidecar)
{
    QJsonArray hashes;
    for (const QJsonValue &soundFont : sidecar.value(QStringLiteral("soundfonts")).toArray())
        hashes.append(soundFont.toObject().value(QStringLiteral("sha256")));
    return hashes;
}

QJsonObject sidecarObject(const RenderingSetup &setup, const ResultFacts &facts)
{
    QJsonObject json;
    json.insert(QStringLiteral("midiwav"), setup.version);
    json.insert(QStringLiteral("fluidsynth"), setup.fluidSynth);
    json.insert(QStringLiteral("soundfont"), setup.soundFont);
    json.insert(QStringLiteral("soundfont_sha256"), QString::fromLatin1(setup.soundFontSha256));
    if (!setup.soundFontStack.empty())
        json.insert(QStringLiteral("soundfonts"), soundFontArray(setup.soundFontStack));
    json.insert(QStringLiteral("source"), facts.source);
    json.insert(QStringLiteral("source_sha256"), QString::fromLatin1(facts.sourceSha256));
    json.insert(QStringLiteral("result"), facts.result);
    json.insert(QStringLiteral("format"), setup.format);
    json.insert(QStringLiteral("channels"), setup.wav.channels);
    json.insert(QStringLiteral("bits_per_sample"), setup.wav.bitsPerSample);
    json.insert(QStringLiteral("sample_rate"), setup.wav.sampleRate);
    json.insert(QStringLiteral("type"), media::extensionOf(setup.wav.container));
    json.insert(QStringLiteral("tail"), setup.tail);
    json.insert(QStringLiteral("normalize"), setup.normalization);
    putMeasures(json, facts, setup.wav.sampleRate);
    if (!setup.stems.isEmpty()) {
        json.insert(QStringLiteral("stems"), setup.stems);
        json.insert(QStringLiteral("stem_files"), facts.stems);
    }
    return json;
}

// The file's bytes, when it is a regular file small enough to be a sidecar.
std::optional<QByteArray> readSmallFile(const QString &path)
{
    const int fd = ::open(media::pathBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char block[16384];
    ssize_t got = 0;
    while (bytes.size() <= largestSidecar
           && ((got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0)
            bytes.append(block, got);
    ::close(fd);
    if (got < 0 || bytes.size() > largestSidecar)
        return std::nullopt;
    return bytes;
}

} // namespace

QString sidecarPath(const QString &result)
{
    return result + QStringLiteral(".json");
}

QByteArray sidecarText(const RenderingSetup &setup, const ResultFacts &facts)
{
    return QJsonDocument(sidecarObject(setup, facts)).toJson(QJsonDocument::Indented);
}

std::error_code writeSidecar(const RenderingSetup &setup, const ResultFacts &facts)
{
    const QByteArray text = sidecarText(setup, facts);
    media::SaveFile file(sidecarPath(facts.result));
    if (!file.open() || file.write(text.constData(), text.size()) != text.size() || !file.commit())
        return file.error() ? file.error() : std::make_error_code(std::errc::io_error);
    return {};
}

std::optional<ResultFacts> upToDateResult(const QString &result, const RenderingSetup &setup,
                                          const QByteArray &sourceSha256)
{
    const std::optional<QByteArray> text = readSmallFile(sidecarPath(result));
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject told = document.object();

    ResultFacts facts;
    facts.source = told.value(QStringLiteral("source")).toString();
    facts.sourceSha256 = sourceSha256;
    facts.result = result;
    const QJsonObject expected = sidecarObject(setup, facts);
    for (const char *key : identityKeys) {
        const QString name = QString::fromLatin1(key);
        if (told.value(name) != expected.value(name))
            return std::nullopt;
    }
    for (const auto &later : laterIdentityKeys) {
        const QString name = QString::fromLatin1(later.key);
        const QJsonValue value = told.value(name);
        if ((value.isUndefined() ? QJsonValue(QString::fromLatin1(later.before)) : value) != expected.value(name))
            return std::nullopt;
    }
    if (told.contains(QStringLiteral("soundfonts")) != expected.contains(QStringLiteral("soundfonts"))
        || stackHashes(told) != stackHashes(expected))
        return std::nullopt;

    const QJsonValue frames = told.value(QStringLiteral("frames"));
    const double count = frames.toDouble(-1);
    if (!frames.isDouble() || count < 0 || count > double(std::numeric_limits<std::int32_t>::max())
        || count != std::floor(count))
        return std::nullopt;
    facts.frames = std::int64_t(count);
    const std::optional<media::WavFileInfo> written = media::readResultInfo(result);
    if (!written || written->format != setup.wav || written->frames != facts.frames)
        return std::nullopt;
    if (!setup.stems.isEmpty() && !stemsPresent(told, setup.wav, facts.frames))
        return std::nullopt;
    facts.stems = told.value(QStringLiteral("stem_files")).toArray();
    const QJsonValue peak = told.value(QStringLiteral("peak_dbfs"));
    facts.peakDbfs = peak.isDouble() ? peak.toDouble() : -std::numeric_limits<double>::infinity();
    takeLevelMeasures(told, facts);
    return facts;
}

} // namespace commandline
