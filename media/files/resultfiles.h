#pragma once

#include "media/midi/midifile.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

namespace media {

// The files that go with a result, beside it: its stems and its sidecar.
// Both faces replace results through the rules below, so that a result
// replaced never leaves behind a description or stems of the one before.

// How a result is split into stems beside its mix: none, one per MIDI channel,
// or one per track (tracks that share a channel kept apart).
enum class StemMode { None, Channel, Track };

// The MIDI channels of a port, each a stem by channel.
inline constexpr int stemChannels = channelsPerPort;
// The longest track name a stem's label carries (stemlayout.h's safeName).
inline constexpr int longestSafeName = 32;

// A channel's or track's number (from 1) as a label carries it: at least two
// digits ("01").
QString stemNumber(int number);

// The label of the stem of a file's channel `channel`, from 0 and numbered
// on across its ports (16 a port): "ch01" to "ch16" on the first port, then
// "p2ch01" to "p2ch16" on the second, and so on.
QString channelStemLabel(int channel);

// The stem's file beside the result: "chanson.wav" and "ch01" give
// "chanson.ch01.wav", the extension kept.
QString stemPath(const QString &result, const QString &label);

// Whether `label` is one that `mode` can give a stem: by channel, those of
// channelStemLabel for every port a file may have; by track "tr" and the track's number, at least two digits, then
// nothing or "-" and a safeName.
bool isStemLabel(QStringView label, StemMode mode);

// The result whose stem `path` would be under `mode`, as stemPath makes the
// names ("chanson.ch01.wav" is a stem of "chanson.wav"); nothing when no
// result of that mode has a stem of that name.
std::optional<QString> stemOwner(const QString &path, StemMode mode);

// Whether `path` is, by its name, a stem of `result` in either mode.
bool isStemOf(const QString &path, const QString &result);

// A result's sidecar: the result's name with ".json" added ("chanson.wav.json").
QString sidecarPath(const QString &result);

// A result's labels files: its notes ("chanson.wav.notes.csv") and its beats
// ("chanson.wav.beats.csv").
QString notesPath(const QString &result);
QString beatsPath(const QString &result);

// A sidecar as it was read, and when it was last written.
struct SidecarFile {
    QJsonObject json;
    timespec written{};
};

// The sidecar of `result`, when it is a regular file small enough to be one
// and holds a JSON object; nothing otherwise.
std::optional<SidecarFile> readSidecar(const QString &result);

// How a sidecar names a file beside it: by its name alone, so that a folder
// copied or moved keeps sidecars that hold.
QString nameInSidecar(const QString &path);

// The keys under which a sidecar names the files beside it: its result, and
// the list of its stems, each entry naming its stem under resultKey.
inline constexpr QLatin1StringView resultKey{"result"};
inline constexpr QLatin1StringView stemFilesKey{"stem_files"};
// And its labels files, each by its name.
inline constexpr QLatin1StringView notesFileKey{"notes_file"};
inline constexpr QLatin1StringView beatsFileKey{"beats_file"};

// The stems a sidecar lists ("result" of each "stem_files" entry) as paths
// beside `result`: each named relative to the sidecar, or, as sidecars of
// earlier versions have them, by an absolute path of which the file name is
// taken. Nothing when the list is missing, or names anything but a stem of
// `result`: a sidecar is a file anyone may have edited.
std::optional<std::vector<QString>> listedStems(const QJsonObject &sidecar, const QString &result);

// The labels file a sidecar names under `key` (notesFileKey, beatsFileKey),
// beside `result`: empty when it names none, or any file but the one of that
// name beside `result`.
QString listedLabels(const QJsonObject &sidecar, const QString &result, QLatin1StringView key);

// What a result about to be replaced leaves beside it: its sidecar, read
// before anything is written, and the stems and labels files that sidecar
// lists. Once the new
// files are complete, the sidecar goes just before the new result is put in
// place, so that it never describes the new one; once the result is in place,
// the listed files that the new result did not write again go too. A listed
// stem written after its sidecar is kept: it is no longer the stem the sidecar
// speaks of, but a file another input made under that name.
class StaleCompanions {
public:
    explicit StaleCompanions(const QString &result);

    // The sidecar removed; the error, as errno told it, when it is there and
    // cannot be.
    std::error_code removeSidecar() const;
    // The listed files removed, but those in `written` and those written
    // since the sidecar. A file that cannot be removed is left: the result is
    // already in place.
    void removeListed(const std::vector<QString> &written = {}) const;

private:
    QString m_result;
    std::vector<QString> m_listed;
    timespec m_sidecarWritten{};
};

} // namespace media
