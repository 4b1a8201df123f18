#include "commandline/sidecar.h"

#include "commandline/stemrecords.h"
#include "media/files/filename.h"
#include "media/synth/stemlayout.h"
#include "media/wav/savefile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace commandline {

namespace {

// What a sidecar must say alike for its result to be what this run would make:
// every key that tells how its bytes were made. The format's template is not
// one: the channels, sample size, rate and type are the whole format.
const char *const identityKeys[] = {"midiwav",  "fluidsynth",      "soundfont_sha256", "source_sha256",
                                    "channels", "bits_per_sample", "sample_rate",      "stems"};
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

// Which mix the result holds: the ordinary render of the file ("render"), or
// the sum of its stems. By channel, that sum is the ordinary render but for
// the rounding of float sums; by track, tracks that share a channel are
// rendered apart and no longer meet on one voice, which changes the mix.
QString mixName(const QString &stems)
{
    return stems.isEmpty() ? QStringLiteral("render") : QStringLiteral("sum_of_%1_stems").arg(stems);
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
    json.insert(QStringLiteral("result"), media::nameInSidecar(facts.result));
    json.insert(QStringLiteral("format"), setup.format.isEmpty() ? QJsonValue() : QJsonValue(setup.format));
    json.insert(QStringLiteral("channels"), setup.wav.channels);
    json.insert(QStringLiteral("bits_per_sample"), setup.wav.bitsPerSample);
    json.insert(QStringLiteral("sample_rate"), setup.wav.sampleRate);
    json.insert(QStringLiteral("type"), media::extensionOf(setup.wav.container));
    json.insert(QStringLiteral("tail"), setup.tail);
    json.insert(QStringLiteral("normalize"), setup.normalization);
    json.insert(QStringLiteral("mix"), mixName(setup.stems));
    putMeasures(json, facts, setup.wav.sampleRate);
    if (!setup.stems.isEmpty()) {
        json.insert(QStringLiteral("stems"), setup.stems);
        json.insert(QStringLiteral("stem_files"), facts.stems);
    }
    return json;
}

} // namespace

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
    const std::optional<media::SidecarFile> sidecar = media::readSidecar(result);
    if (!sidecar)
        return std::nullopt;
    const QJsonObject &told = sidecar->json;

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
    if (!setup.stems.isEmpty() && !stemsPresent(told, result, setup.wav, facts.frames))
        return std::nullopt;
    facts.stems = told.value(QStringLiteral("stem_files")).toArray();
    const QJsonValue peak = told.value(QStringLiteral("peak_dbfs"));
    facts.peakDbfs = peak.isDouble() ? peak.toDouble() : -std::numeric_limits<double>::infinity();
    takeLevelMeasures(told, facts);
    return facts;
}

} // namespace commandline
