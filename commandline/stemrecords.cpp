/*
 * Turns rendered stems into the JSON entries of a sidecar, and checks the files a sidecar lists
 * against an expected format and length.
 */
#include "commandline/stemrecords.h"

#include "commandline/resultfacts.h"

namespace commandline {

QJsonArray stemEntries(const std::vector<media::StemResult> &stems, int sampleRate)
{
    QJsonArray entries;
    for (const media::StemResult &stem : stems) {
        // An entry here would name a file that was never made.
        if (!stem.written)
            continue;
        QJsonObject entry;
        entry.insert(QStringLiteral("result"), media::nameInSidecar(stem.result));
        // Numbers count from 0 in memory and from 1 in the entry, so channel 9 is recorded as 10;
        // a negative one leaves its key out.
        if (stem.channel >= 0)
            entry.insert(QStringLiteral("channel"), stem.channel + 1);
        if (stem.track >= 0) {
            entry.insert(QStringLiteral("track"), stem.track + 1);
            entry.insert(QStringLiteral("track_name"), media::trackNameText(stem.trackName));
            QJsonArray channels;
            for (int channel : stem.midiChannels)
                channels.append(channel + 1);
            entry.insert(QStringLiteral("channels"), channels);
        }
        QJsonArray programs;
        for (const media::Synthesizer::Program &program : stem.programs)
            programs.append(QJsonObject{{QStringLiteral("bank"), program.bank},
                                        {QStringLiteral("program"), program.program},
                                        {QStringLiteral("preset"), QString::fromStdString(program.preset)}});
        entry.insert(QStringLiteral("programs"), programs);
        // Only the length and the peak are known for a stem; the other facts keep their defaults.
        ResultFacts facts;
        facts.frames = stem.frames;
        facts.peakDbfs = stem.peakDbfs;
        putMeasures(entry, facts, sampleRate);
        entries.append(entry);
    }
    return entries;
}

bool stemsPresent(const QJsonObject &sidecar, const QString &result, const media::WavFormat &format,
                  std::int64_t frames)
{
    // No list at all fails the check, but an empty list passes, as the loop then finds nothing to
    // refuse.
    const std::optional<std::vector<QString>> listed = media::listedStems(sidecar, result);
    if (!listed)
        return false;
    for (const QString &stem : *listed) {
        // The first stem that cannot be read or differs settles the answer: with 44100 frames
        // expected, one of 44099 gives false.
        const std::optional<media::WavFileInfo> written = media::readResultInfo(stem);
        if (!written || written->format != format || written->frames != frames)
            return false;
    }
    return true;
}

} // namespace commandline
