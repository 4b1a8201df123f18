#pragma once

#include <QByteArray>

#include <ctime>
#include <memory>
#include <string>

#include <sys/stat.h>

struct _fluid_hashtable_t;
struct _fluid_sfloader_t;

namespace media {

// A SoundFont opened once for a whole run. Every synthesiser reads this open
// file through a loader of its own, so that the file at the path may be
// replaced or deleted meanwhile without effect on the run; each reader keeps
// its own position, so synthesisers may load from it on several threads at once.
class SoundFontFile {
public:
    // Null when the path cannot be opened for reading as a regular file.
    static std::shared_ptr<const SoundFontFile> open(const std::string &path);
    ~SoundFontFile();

    SoundFontFile(const SoundFontFile &) = delete;
    SoundFontFile &operator=(const SoundFontFile &) = delete;

    // The name to give fluid_synth_sfload() on a synthesiser that has this
    // file's loader; no other loader can open it.
    const std::string &name() const { return m_name; }
    // A SoundFont loader that reads this file, for fluid_synth_add_sfloader();
    // null when out of memory.
    _fluid_sfloader_t *makeLoader(_fluid_hashtable_t *settings) const;
    // False once the file has been written over in place since it was opened:
    // what was read from it may then mix two SoundFonts.
    bool unchanged() const;
    // The SHA-256 of the file as opened, in hexadecimal, read through this
    // descriptor: the bytes the synthesisers load, whatever the path names by
    // now. Empty when it cannot be read, or has been written over in place.
    QByteArray sha256() const;

private:
    SoundFontFile(int fd, const struct stat &opened);

    const int m_fd;
    const off_t m_size;
    const timespec m_modified;
    const std::string m_name;
};

} // namespace media
