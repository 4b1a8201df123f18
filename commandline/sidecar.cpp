#include "commandline/sidecar.h"

#include "media/files/filename.h"
#include "commandline/variationchoices.h"
#include "media/render/resultjson.h"
#include "media/wav/savefile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace commandline {

namespace {

// What --resume makes of a key of the setup.
enum class Resume {
    Ignored, // it does not make the bytes: a path, a name, the format's template
    Same, // the sidecar must say the same
    SameOrBefore, // the same; a sidecar written before the key was made with its `before`
    SameHashes, // SoundFonts stacked alike, the same hashes in the same order: their paths do not make the bytes
};

// One key of a sidecar's setup: its value (undefined: not written) and what
// --resume makes of it.
struct SetupKey {
    const char *name;
    QJsonValue (*value)(const RenderingSetup &setup);
    Resume resume;
    const char *before = nullptr;
};

// Each SoundFont of a stack, under these keys.
constexpr QLatin1StringView soundFontPathKey{"path"};
constexpr QLatin1StringView soundFontSha256Key{"sha256"};

QJsonValue soundFontStack(const RenderingSetup &setup)
{
    if (setup.soundFontStack.empty())
        return QJsonValue::Undefined;
    QJsonArray array;
    for (const SoundFontRecord &soundFont : setup.soundFontStack)
        array.append(QJsonObject{{soundFontPathKey, soundFont.path},
                                 {soundFontSha256Key, QString::fromLatin1(soundFont.sha256)}});
    return array;
}

// The SoundFonts' SHA-256 of a stack, in order.
QJsonArray stackHashes(const QJsonValue &stack)
{
    QJsonArray hashes;
    for (const QJsonValue &soundFont : stack.toArray())
        hashes.append(soundFont.toObject().value(soundFontSha256Key));
    return hashes;
}

// Which mix the result holds: the ordinary render of the file ("render"), or
// the sum of its stems. By channel, that sum is the ordinary render but for
// the rounding of float sums; by track, tracks that share a channel are
// rendered apart and no longer meet on one voice, which changes the mix.
QJsonValue mixName(const RenderingSetup &setup)
{
    return setup.stems.isEmpty() ? QStringLiteral("render") : QStringLiteral("sum_of_%1_stems").arg(setup.stems);
}

// An option that varies the renderings, as its key holds it: not written
// when it changes nothing, so that a sidecar without it was made without it.
QJsonValue effectValue(const media::EffectLevel &effect)
{
    switch (effect.kind) {
    case media::EffectLevel::Kind::Default:
        return QJsonValue::Undefined;
    case media::EffectLevel::Kind::Off:
        return QStringLiteral("off");
    case media::EffectLevel::Kind::Level:
        break;
    }
    return effect.level;
}

// Every key of the setup. Those added in later versions say what a sidecar
// without them was made with.
const SetupKey setupKeys[] = {
    {"midiwav", [](const RenderingSetup &s) { return QJsonValue(s.version); }, Resume::Same},
    {"fluidsynth", [](const RenderingSetup &s) { return QJsonValue(s.fluidSynth); }, Resume::Same},
    {"soundfont", [](const RenderingSetup &s) { return QJsonValue(s.soundFont); }, Resume::Ignored},
    {"soundfont_sha256", [](const RenderingSetup &s) { return QJsonValue(QString::fromLatin1(s.soundFontSha256)); },
     Resume::Same},
    {"soundfonts", soundFontStack, Resume::SameHashes},
    {"format", [](const RenderingSetup &s) { return s.format.isEmpty() ? QJsonValue() : QJsonValue(s.format); },
     Resume::Ignored},
    {"channels", [](const RenderingSetup &s) { return QJsonValue(s.wav.channels); }, Resume::Same},
    {"bits_per_sample", [](const RenderingSetup &s) { return QJsonValue(s.wav.bitsPerSample); }, Resume::Same},
    {"sample_rate", [](const RenderingSetup &s) { return QJsonValue(s.wav.sampleRate); }, Resume::Same},
    {"type", [](const RenderingSetup &s) { return QJsonValue(media::extensionOf(s.wav.container)); },
     Resume::SameOrBefore, "wav"},
    {"tail", [](const RenderingSetup &s) { return QJsonValue(s.tail); }, Resume::SameOrBefore, "0.5"},
    {"normalize", [](const RenderingSetup &s) { return QJsonValue(s.normalization); }, Resume::SameOrBefore, "none"},
    {"mix", mixName, Resume::Ignored},
    {"stems", [](const RenderingSetup &s) { return s.stems.isEmpty() ? QJsonValue::Undefined : QJsonValue(s.stems); },
     Resume::Same},
    {"transpose",
     [](const RenderingSetup &s) {
         return s.variation.transpose == 0 ? QJsonValue::Undefined : QJsonValue(s.variation.transpose);
     },
     Resume::Same},
    {"tempo",
     [](const RenderingSetup &s) {
         return s.variation.tempo == 1 ? QJsonValue::Undefined : QJsonValue(s.variation.tempo);
     },
     Resume::Same},
    {"reverb", [](const RenderingSetup &s) { return effectValue(s.variation.reverb); }, Resume::Same},
    {"chorus", [](const RenderingSetup &s) { return effectValue(s.variation.chorus); }, Resume::Same},
    {"random", [](const RenderingSetup &s) { return s.draw ? QJsonValue(randomText(*s.draw)) : QJsonValue::Undefined; },
     Resume::Same},
    // As text: a JSON number holds no 64-bit integer exactly.
    {"seed",
     [](const RenderingSetup &s) {
         return s.draw ? QJsonValue(QString::number(quint64(s.draw->seed))) : QJsonValue::Undefined;
     },
     Resume::Same},
    {"stem_loudness",
     [](const RenderingSetup &s) { return s.stemLoudness ? QJsonValue(*s.stemLoudness) : QJsonValue::Undefined; },
     Resume::Same},
};

QJsonObject setupObject(const RenderingSetup &setup)
{
    QJsonObject json;
    for (const SetupKey &key : setupKeys) {
        if (const QJsonValue value = key.value(setup); !value.isUndefined())
            json.insert(QLatin1StringView(key.name), value);
    }
    return json;
}

// Whether a sidecar says its result was made by `setup`.
bool madeBy(const QJsonObject &told, const RenderingSetup &setup)
{
    const QJsonObject expected = setupObject(setup);
    for (const SetupKey &key : setupKeys) {
        const QLatin1StringView name(key.name);
        const QJsonValue value = told.value(name);
        switch (key.resume) {
        case Resume::Ignored:
            break;
        case Resume::Same:
            if (value != expected.value(name))
                return false;
            break;
        case Resume::SameOrBefore:
            if ((value.isUndefined() ? QJsonValue(QString::fromLatin1(key.before)) : value) != expected.value(name))
                return false;
            break;
        case Resume::SameHashes:
            if (told.contains(name) != expected.contains(name)
                || stackHashes(value) != stackHashes(expected.value(name)))
                return false;
            break;
        }
    }
    return true;
}

media::RecordPlace placeOf(const RenderingSetup &setup)
{
    return setup.stems.isEmpty() ? media::RecordPlace::Sidecar : media::RecordPlace::SidecarWithStems;
}

} // namespace

QByteArray sidecarText(const RenderingSetup &setup, const media::ResultRecord &record)
{
    QJsonObject json = setupObject(setup);
    media::putRecord(json, record, placeOf(setup), setup.wav.sampleRate);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

std::error_code writeSidecar(const RenderingSetup &setup, const media::ResultRecord &record)
{
    const QByteArray text = sidecarText(setup, record);
    media::SaveFile file(sidecarPath(record.result));
    if (!file.open() || file.write(text.constData(), text.size()) != text.size() || !file.commit())
        return file.error() ? file.error() : std::make_error_code(std::errc::io_error);
    return {};
}

std::optional<media::ResultRecord> upToDateResult(const QString &result, const RenderingSetup &setup,
                                                  const QByteArray &sourceSha256, const media::Variation &drawn)
{
    const std::optional<media::SidecarFile> sidecar = media::readSidecar(result);
    if (!sidecar || !madeBy(sidecar->json, setup))
        return std::nullopt;
    media::ResultRecord expected;
    expected.draw = setup.draw;
    expected.variation = drawn;
    if (!media::drawnAlike(sidecar->json, expected))
        return std::nullopt;
    std::optional<media::ResultRecord> record = media::sidecarRecord(sidecar->json, result, placeOf(setup));
    if (!record || record->sourceSha256 != sourceSha256)
        return std::nullopt;
    // The result and every stem listed, there in this format with the frames told.
    const auto holds = [&](const QString &path) {
        const std::optional<media::WavFileInfo> written = media::readResultInfo(path);
        return written && written->format == setup.wav && written->frames == record->measures->frames;
    };
    if (!holds(result) || !std::all_of(record->stems.begin(), record->stems.end(), [&](const media::StemRecord &stem) {
            return holds(stem.result);
        }))
        return std::nullopt;
    // The labels asked for, there; none that were not asked for.
    const auto labelled = [](bool asked, const QString &listed) {
        return asked ? !listed.isEmpty() && media::isFile(listed) : listed.isEmpty();
    };
    if (!labelled(setup.notes, record->notesFile) || !labelled(setup.beats, record->beatsFile))
        return std::nullopt;
    return record;
}

} // namespace commandline
