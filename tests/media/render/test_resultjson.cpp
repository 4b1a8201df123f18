/*
 * Fixes the JSON text that putRecord writes for sidecars and report lines, and checks what
 * sidecarRecord accepts and gives back. The small builders make sample records, and `written`
 * turns one into JSON for a given place. The record with stems runs through most of the tests: it
 * is compared as text, read back from another folder, and altered key by key to see which changes
 * make the reader refuse it.
 */
#include "media/files/filename.h"
#include "media/render/resultjson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using media::FileMeasures;
using media::RecordPlace;
using media::ResultRecord;
using media::StemRecord;

// With this rate the stems' and the result's 66150 frames last exactly 1.5 seconds.
constexpr int rate = 44100;
const QString folder = QStringLiteral("/disque/rendus");
const QString result = folder + QStringLiteral("/chanson.wav");

// Channel and track count from zero here, and -1 means that the stem is not of that kind. The JSON
// counts from one: channel 0 is written as 1, and track 2 as 3. The file is named after the result
// with the label put before the extension, which is the shape of name the reader expects.
StemRecord stem(const char *label, int channel, int track, bool written, double peakDbfs)
{
    StemRecord s;
    s.label = QString::fromLatin1(label);
    s.result = folder + QStringLiteral("/chanson.") + s.label + QStringLiteral(".wav");
    s.channel = channel;
    s.track = track;
    s.written = written;
    s.frames = 66150;
    s.peakDbfs = peakDbfs;
    return s;
}

// A normalised result with three stems, one of them silent; its source's
// name is Latin-1, as an old collection has them.
ResultRecord normalisedWithStems()
{
    ResultRecord record;
    record.source = media::pathFromBytes("/musique/chanson_\xe9t\xe9.mid");
    record.sourceSha256 = QByteArray(64, 'a');
    record.result = result;
    // The values have more decimals than the JSON keeps, so that rounding shows: -3.14159 is
    // written as -3.14, the gain 4.567 as 4.57 and the loudness -16.004 as -16.
    record.measures = FileMeasures{66150, -3.14159, 12};
    record.normalization = media::NormalizationApplied{4.567, true, -16.004};
    StemRecord bass = stem("ch01", 0, -1, true, -20.25);
    // Bank, program and preset name, in that order; unlike channels, programs are written without
    // adding one.
    bass.programs = {{0, 33, "Finger Bass"}};
    // Written to a file, yet so quiet at -95 dBFS that its entry says "silent": true. It is listed
    // all the same, unlike the stem for ch05, which has no file.
    StemRecord piano = stem("tr03-Piano", -1, 2, true, -95);
    piano.trackName = "Piano";
    // Written as [1,10], since these too count from zero.
    piano.midiChannels = {0, 9};
    piano.programs = {{0, 0, "Piano"}, {128, 0, ""}};
    // The middle stem was not written and peaks at minus infinity. It stands between the other two
    // to show that leaving it out keeps their order.
    record.stems = {bass, stem("ch05", 4, -1, false, -std::numeric_limits<double>::infinity()), piano};
    return record;
}

// Has neither measures nor normalisation: the measured keys then appear as null, while the gain,
// loudness and clipping keys are absent.
ResultRecord withoutResult()
{
    ResultRecord record;
    record.source = QStringLiteral("a.mid");
    return record;
}

ResultRecord silentNormalised()
{
    ResultRecord record;
    record.source = QStringLiteral("/a.mid");
    record.sourceSha256 = "b";
    record.result = QStringLiteral("/r/a.wav");
    record.measures = FileMeasures{100, -std::numeric_limits<double>::infinity(), 0};
    record.normalization = media::NormalizationApplied{0, false, std::nullopt};
    return record;
}

// QJsonObject keeps its keys sorted, so the text is the same whatever order they were inserted in
// and can be compared as a whole.
QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// putRecord adds keys to the object it is given, so it starts from an empty one here.
QJsonObject written(const ResultRecord &record, RecordPlace place)
{
    QJsonObject json;
    media::putRecord(json, record, place, rate);
    return json;
}

// Every key, its value rounded as it is written, null where a value is none,
// and absent where it does not apply: what programs that read sidecars and
// reports rely on, to the byte. A stem counts no clipping of its own; silent
// stems are not listed.
TEST(ResultJson, WritesEachPlaceToTheByte)
{
    const struct {
        const char *what;
        ResultRecord record;
        RecordPlace place;
        const char *text;
    } cases[] = {
        {"sidecar with stems", normalisedWithStems(), RecordPlace::SidecarWithStems,
         R"({"clipped_samples":12,"frames":66150,"gain_db":4.57,"gain_limited":true,"loudness_lufs":-16,)"
         R"("peak_dbfs":-3.14,"result":"chanson.wav","seconds":1.5,"silent":false,)"
         R"("source":"/musique/chanson_\udce9t\udce9.mid","source_sha256":")"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         R"(","stem_files":[)"
         R"({"channel":1,"clipped_samples":0,"frames":66150,"peak_dbfs":-20.25,)"
         R"("programs":[{"bank":0,"preset":"Finger Bass","program":33}],)"
         R"("result":"chanson.ch01.wav","seconds":1.5,"silent":false},)"
         R"({"channels":[1,10],"clipped_samples":0,"frames":66150,"peak_dbfs":-95,)"
         R"("programs":[{"bank":0,"preset":"Piano","program":0},{"bank":128,"preset":"","program":0}],)"
         R"("result":"chanson.tr03-Piano.wav","seconds":1.5,"silent":true,"track":3,"track_name":"Piano"}]})"},
        {"sidecar without stems: none listed", normalisedWithStems(), RecordPlace::Sidecar,
         R"({"clipped_samples":12,"frames":66150,"gain_db":4.57,"gain_limited":true,"loudness_lufs":-16,)"
         R"("peak_dbfs":-3.14,"result":"chanson.wav","seconds":1.5,"silent":false,)"
         R"("source":"/musique/chanson_\udce9t\udce9.mid","source_sha256":")"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         R"("})"},
        {"report line: the paths as given, no hash, no stems", normalisedWithStems(), RecordPlace::Report,
         R"({"clipped_samples":12,"frames":66150,"gain_db":4.57,"gain_limited":true,"loudness_lufs":-16,)"
         R"("peak_dbfs":-3.14,"result":"/disque/rendus/chanson.wav","seconds":1.5,"silent":false,)"
         R"("source":"/musique/chanson_\udce9t\udce9.mid"})"},
        {"report line of an input without result", withoutResult(), RecordPlace::Report,
         R"({"frames":null,"peak_dbfs":null,"result":null,"seconds":null,"silent":null,"source":"a.mid"})"},
        {"every sample zero, loudness not measured", silentNormalised(), RecordPlace::Sidecar,
         R"({"clipped_samples":0,"frames":100,"gain_db":0,"gain_limited":false,"loudness_lufs":null,)"
         R"("peak_dbfs":null,"result":"a.wav","seconds":0.002,"silent":true,"source":"/a.mid","source_sha256":"b"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compact(written(c.record, c.place)).toStdString(), std::string(c.text));
    }
}

// What a sidecar holds comes back as it was written, the files it names
// found beside the result, wherever that folder now is.
TEST(ResultJson, ASidecarReadsBackWhereverItsFolderIs)
{
    // The sidecar holds only the file names of the result and its stems, so it says nothing of the
    // folder it was written for.
    const QJsonObject sidecar = written(normalisedWithStems(), RecordPlace::SidecarWithStems);
    // Same file name in another folder; the reader takes the folder from this path.
    const QString moved = QStringLiteral("/ailleurs/copie/chanson.wav");
    const std::optional<ResultRecord> record = media::sidecarRecord(sidecar, moved, RecordPlace::SidecarWithStems);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->source, media::pathFromBytes("/musique/chanson_\xe9t\xe9.mid"));
    EXPECT_EQ(record->sourceSha256, QByteArray(64, 'a'));
    EXPECT_EQ(record->result, moved);
    ASSERT_TRUE(record->measures);
    EXPECT_EQ(record->measures->frames, 66150);
    // Exact comparison works because the number was rounded when written: what comes back is the
    // double nearest to -3.14, not the original -3.14159.
    EXPECT_EQ(record->measures->peakDbfs, -3.14);
    EXPECT_EQ(record->measures->clippedSamples, 12);
    ASSERT_TRUE(record->normalization);
    EXPECT_EQ(record->normalization->gainDb, 4.57);
    EXPECT_TRUE(record->normalization->limited);
    EXPECT_EQ(record->normalization->loudnessLufs, -16);
    // Two of the three stems: the unwritten one was never listed, so it cannot come back.
    ASSERT_EQ(record->stems.size(), 2u);
    EXPECT_EQ(record->stems[0].result, QStringLiteral("/ailleurs/copie/chanson.ch01.wav"));
    EXPECT_EQ(record->stems[1].result, QStringLiteral("/ailleurs/copie/chanson.tr03-Piano.wav"));
    // Read back and written again, the same text: nothing is lost or changed on the way.
    ResultRecord again = *record;
    // Gives the result its first folder again. The stems keep the new one, which does not show
    // below, since this place lists no stems.
    again.result = result;
    EXPECT_EQ(compact(written(again, RecordPlace::Sidecar)),
              compact(written(normalisedWithStems(), RecordPlace::Sidecar)));
}

// Sidecars of earlier versions: files named by absolute paths (of another
// folder, here), no clipping counted, no level reached, a silent result.
TEST(ResultJson, EarlierSidecarsStillRead)
{
    // Only the last component of each stored path counts: /ancien/a.ch10.wav is found as
    // /nouveau/a.ch10.wav.
    const QJsonObject earlier = QJsonDocument::fromJson(R"({
        "source": "/musique/a.mid", "source_sha256": "cafe", "result": "/ancien/a.wav",
        "frames": 4410, "seconds": 0.1, "peak_dbfs": null, "silent": true,
        "stem_files": [{"result": "/ancien/a.ch10.wav", "channel": 10}]})")
                                    .object();
    const std::optional<ResultRecord> record =
        media::sidecarRecord(earlier, QStringLiteral("/nouveau/a.wav"), RecordPlace::SidecarWithStems);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->measures);
    EXPECT_EQ(record->measures->frames, 4410);
    // A missing count of clipped samples reads as zero.
    EXPECT_EQ(record->measures->clippedSamples, 0);
    // Null stands for the peak of a result without sound and turns back into minus infinity, as it
    // was before writing.
    EXPECT_TRUE(std::isinf(record->measures->peakDbfs) && record->measures->peakDbfs < 0);
    // Without the gain keys there is no normalisation at all, rather than one with a gain of 0.
    EXPECT_FALSE(record->normalization);
    EXPECT_EQ(record->sourceSha256, QByteArray("cafe"));
    ASSERT_EQ(record->stems.size(), 1u);
    EXPECT_EQ(record->stems[0].result, QStringLiteral("/nouveau/a.ch10.wav"));
}

// A sidecar is a file anyone may have edited: a count of frames no result
// has, or stems that are not the result's, and it holds no record.
TEST(ResultJson, ASidecarEditedOutOfShapeHoldsNoRecord)
{
    const QJsonObject good = written(normalisedWithStems(), RecordPlace::SidecarWithStems);
    // Works on a copy, so each case differs from the good sidecar by one key. An undefined value
    // removes the key, which is not the same case as a null one.
    const auto edited = [&](const char *key, const QJsonValue &value) {
        QJsonObject json = good;
        if (value.isUndefined())
            json.remove(QString::fromLatin1(key));
        else
            json.insert(QString::fromLatin1(key), value);
        return json;
    };
    // Renames the first stem only. Qt's toArray and toObject return copies, so the changed entry
    // has to be put back into the array, and the array into the sidecar.
    const auto stemNamed = [&](const QString &name) {
        QJsonArray stems = good.value(QStringLiteral("stem_files")).toArray();
        QJsonObject entry = stems.first().toObject();
        entry.insert(QStringLiteral("result"), name);
        stems.replace(0, entry);
        return QJsonValue(stems);
    };
    const struct {
        const char *what;
        QJsonObject sidecar;
        // Decides whether the stems are looked at: the same broken list makes the record refused
        // when stems are asked for and is ignored otherwise.
        RecordPlace place;
        // The frame counts are tried on both sides of their limits: 0 and 2147483647, the largest
        // signed 32-bit value, are accepted, while -1 and 2147483648 are refused. A double holds
        // each of them exactly, so no rounding blurs the limit.
        bool holds;
    } cases[] = {
        {"as written", good, RecordPlace::SidecarWithStems, true},
        {"no frames", edited("frames", QJsonValue::Undefined), RecordPlace::Sidecar, false},
        {"frames as text", edited("frames", QStringLiteral("66150")), RecordPlace::Sidecar, false},
        {"frames null", edited("frames", QJsonValue::Null), RecordPlace::Sidecar, false},
        {"negative frames", edited("frames", -1), RecordPlace::Sidecar, false},
        {"a fraction of a frame", edited("frames", 1.5), RecordPlace::Sidecar, false},
        {"more frames than a result holds", edited("frames", 2147483648.0), RecordPlace::Sidecar, false},
        {"the most frames a result holds", edited("frames", 2147483647.0), RecordPlace::Sidecar, true},
        {"no frames at all", edited("frames", 0), RecordPlace::Sidecar, true},
        {"stems unlisted", edited("stem_files", QJsonValue::Undefined), RecordPlace::SidecarWithStems, false},
        {"stems not a list", edited("stem_files", 3), RecordPlace::SidecarWithStems, false},
        {"a stem that is another result", edited("stem_files", stemNamed(QStringLiteral("autre.ch01.wav"))),
         RecordPlace::SidecarWithStems, false},
        {"a stem in another folder", edited("stem_files", stemNamed(QStringLiteral("../chanson.ch01.wav"))),
         RecordPlace::SidecarWithStems, false},
        {"stems out of shape, without stems", edited("stem_files", 3), RecordPlace::Sidecar, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The path passed here ends in chanson.wav, so autre.ch01.wav does not belong to it, and
        // ../chanson.ch01.wav is refused for its folder although its file name would fit.
        EXPECT_EQ(media::sidecarRecord(c.sidecar, result, c.place).has_value(), c.holds);
    }
}

} // namespace
