#pragma once

#include "media/files/filechecks.h"

#include <QByteArray>
#include <QString>

#include <ctime>
#include <memory>
#include <string>

#include <sys/stat.h>

struct _fluid_hashtable_t;
struct _fluid_sfloader_t;

namespace media {

// The error value of a DLS file (a RIFF form of type "DLS "), refused.
// FluidSynth reads DLS through libinstpatch, which opens the file itself by
// a name and ignores the loader's file callbacks: it would not read the file
// opened once, and FluidSynth's SoundFont loaders would each complain of the
// file before libinstpatch took it.
inline constexpr int dlsFile = -2;

// Why `path` cannot be a SoundFont, without waiting on it: 0 when it opens for
// reading as a regular file of a kind the program loads; EISDIR for a folder,
// notRegularFile, dlsFile, or errno, as soundFontReason() words them. The one
// rule for every SoundFont, named, searched for or dropped.
int soundFontFileError(const QString &path);

// The words for a value of soundFontFileError(): fileReason()'s, and the
// refusal of DLS.
QString soundFontReason(int error);

// Why the SoundFont at `path`, that could not be loaded, is refused by its
// kind (DLS); empty when it is of a kind that loads, and FluidSynth refused it.
QString refusedKind(const QString &path);

// A SoundFont opened once for a whole run. Every synthesiser reads this open
// file through a loader of its own, so that the file at the path may be
// replaced or deleted meanwhile without effect on the run; each reader keeps
// its own position, so synthesisers may load from it on several threads at once.
//
// SoundFonts may be stacked: one opened over `below` is searched first for a
// preset (bank and program), then the ones below it in turn, as FluidSynth
// searches the SoundFonts it has loaded.
class SoundFontFile {
public:
    // Null when the path cannot be opened for reading as a regular file
    // (soundFontFileError() tells why). The one below, if any, stays open as
    // long as this one.
    static std::shared_ptr<const SoundFontFile> open(const std::string &path,
                                                     std::shared_ptr<const SoundFontFile> below = nullptr);
    ~SoundFontFile();

    SoundFontFile(const SoundFontFile &) = delete;
    SoundFontFile &operator=(const SoundFontFile &) = delete;

    // The name to give fluid_synth_sfload() on a synthesiser that has a
    // loader of makeLoader(); no other loader can open it.
    const std::string &name() const { return m_name; }
    // The SoundFont this one is stacked over; null at the bottom.
    const std::shared_ptr<const SoundFontFile> &below() const { return m_below; }
    // A SoundFont loader that reads any SoundFontFile by its name(), this one
    // and those below alike, for fluid_synth_add_sfloader(); null when out of
    // memory.
    _fluid_sfloader_t *makeLoader(_fluid_hashtable_t *settings) const;
    // False once the file has been written over in place since it was opened:
    // what was read from it may then mix two SoundFonts.
    bool unchanged() const;
    // The SHA-256 of the file as opened, in hexadecimal, read through this
    // descriptor: the bytes the synthesisers load, whatever the path names by
    // now. Empty when it cannot be read, or has been written over in place.
    QByteArray sha256() const;

private:
    SoundFontFile(int fd, const struct stat &opened, std::shared_ptr<const SoundFontFile> below);

    const int m_fd;
    const off_t m_size;
    const timespec m_modified;
    const std::string m_name;
    const std::shared_ptr<const SoundFontFile> m_below;
};

} // namespace media
