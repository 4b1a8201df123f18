#include "media/synth/soundfontfile.h"

#include "media/files/filename.h"
#include "media/files/positionedio.h"

#include <fluidsynth.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace media {

namespace {

// FluidSynth gives the loader's open callback nothing but the name, and keys
// its process-wide sample cache on it: the name carries the descriptor, unique
// while the file is open. Nothing but this loader can open it, since a regular
// file is not a folder.
std::string nameFor(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd) + "/soundfont";
}

// One reading of the file by FluidSynth, at a position of its own. FluidSynth
// reads the preset tables a few bytes at a time: those reads are served from a
// buffer, as stdio would, and only the large ones go straight to the file.
// The samples of an SF3 are decoded on FluidSynth's OpenMP threads, each
// seeking and reading in turn through the reader opened on the loading
// thread: every call holds the reader's mutex.
struct Reader {
    static constexpr std::int64_t bufferSize = 64 * 1024;

    std::mutex mutex;
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t position = 0;
    std::vector<char> buffer = std::vector<char>(bufferSize);
    std::int64_t bufferStart = 0; // file offset of buffer[0]
    std::int64_t buffered = 0; // bytes of the file in the buffer
};

void *openReader(const char *name)
{
    int fd = -1;
    if (!name || std::sscanf(name, "/proc/self/fd/%d/", &fd) != 1 || nameFor(fd) != name)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0)
        return nullptr;
    auto *reader = new (std::nothrow) Reader;
    if (!reader)
        return nullptr;
    const std::lock_guard lock(reader->mutex);
    reader->fd = fd;
    reader->size = info.st_size;
    return reader;
}

int readFrom(void *buffer, fluid_long_long_t count, void *handle)
{
    auto *reader = static_cast<Reader *>(handle);
    const std::lock_guard lock(reader->mutex);
    if (count < 0 || count > reader->size - reader->position)
        return FLUID_FAILED;
    auto *bytes = static_cast<char *>(buffer);
    if (count >= Reader::bufferSize) {
        if (!readAt(reader->fd, bytes, count, reader->position))
            return FLUID_FAILED;
    } else {
        if (reader->position < reader->bufferStart
            || reader->position + count > reader->bufferStart + reader->buffered) {
            const std::int64_t length = std::min(Reader::bufferSize, reader->size - reader->position);
            reader->buffered = 0;
            if (!readAt(reader->fd, reader->buffer.data(), length, reader->position))
                return FLUID_FAILED;
            reader->bufferStart = reader->position;
            reader->buffered = length;
        }
        std::copy_n(reader->buffer.data() + (reader->position - reader->bufferStart), count, bytes);
    }
    reader->position += count;
    return FLUID_OK;
}

int seekIn(void *handle, fluid_long_long_t offset, int origin)
{
    auto *reader = static_cast<Reader *>(handle);
    const std::lock_guard lock(reader->mutex);
    std::int64_t base = 0;
    switch (origin) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = reader->position;
        break;
    case SEEK_END:
        base = reader->size;
        break;
    default:
        return FLUID_FAILED;
    }
    // Both lie within the file's size or a chunk length read from it: no overflow.
    if (offset < -base || offset > reader->size - base)
        return FLUID_FAILED;
    reader->position = base + offset;
    return FLUID_OK;
}

fluid_long_long_t tellIn(void *handle)
{
    auto *reader = static_cast<Reader *>(handle);
    const std::lock_guard lock(reader->mutex);
    return reader->position;
}

int closeReader(void *handle)
{
    auto *reader = static_cast<Reader *>(handle);
    // After the last call of any thread.
    reader->mutex.lock();
    reader->mutex.unlock();
    delete reader;
    return FLUID_OK;
}

// 0, dlsFile, or errno when the start of the file cannot be read.
int kindError(int fd, off_t size)
{
    constexpr qint64 formStart = 12; // "RIFF", the length, the form's type
    char start[formStart];
    if (size < formStart)
        return 0; // FluidSynth tells it is no SoundFont
    errno = 0;
    if (!readAt(fd, start, formStart, 0))
        return errno != 0 ? errno : EIO;
    return std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "DLS ", 4) == 0 ? dlsFile : 0;
}

// The descriptor of `path` opened for reading as a regular file of a kind
// that loads, with its status; -1 when it cannot be, with `error` as
// soundFontFileError() tells it. Opened without waiting: opening a FIFO waits
// for a writer.
int openRegular(const char *path, struct stat &info, int &error)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    error = 0;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = notRegularFile;
    // Reads of a regular file never wait; the flag goes all the same.
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    else
        error = kindError(fd, info.st_size);
    if (error == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

int soundFontFileError(const QString &path)
{
    struct stat info;
    int error = 0;
    const int fd = openRegular(pathBytes(path).constData(), info, error);
    if (fd >= 0)
        ::close(fd);
    return error;
}

QString soundFontReason(int error)
{
    if (error == dlsFile)
        return QStringLiteral("fichier DLS, non pris en charge ; seules les SoundFonts SF2 et SF3 se chargent");
    return fileReason(error);
}

QString refusedKind(const QString &path)
{
    const int error = soundFontFileError(path);
    return error == dlsFile ? soundFontReason(error) : QString();
}

std::shared_ptr<const SoundFontFile> SoundFontFile::open(const std::string &path,
                                                         std::shared_ptr<const SoundFontFile> below)
{
    struct stat info;
    int error = 0;
    const int fd = openRegular(path.c_str(), info, error);
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<const SoundFontFile>(new SoundFontFile(fd, info, std::move(below)));
}

SoundFontFile::SoundFontFile(int fd, const struct stat &opened, std::shared_ptr<const SoundFontFile> below)
    : m_fd(fd)
    , m_size(opened.st_size)
    , m_modified(opened.st_mtim)
    , m_name(nameFor(fd))
    , m_below(std::move(below))
{
}

SoundFontFile::~SoundFontFile()
{
    ::close(m_fd);
}

fluid_sfloader_t *SoundFontFile::makeLoader(fluid_settings_t *settings) const
{
    fluid_sfloader_t *loader = new_fluid_defsfloader(settings);
    if (!loader)
        return nullptr;
    if (fluid_sfloader_set_callbacks(loader, openReader, readFrom, seekIn, tellIn, closeReader) != FLUID_OK) {
        delete_fluid_sfloader(loader);
        return nullptr;
    }
    return loader;
}

bool SoundFontFile::unchanged() const
{
    struct stat now;
    return fstat(m_fd, &now) == 0 && now.st_size == m_size && now.st_mtim.tv_sec == m_modified.tv_sec
        && now.st_mtim.tv_nsec == m_modified.tv_nsec;
}

QByteArray SoundFontFile::sha256() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> block(1 << 20);
    for (std::int64_t offset = 0; offset < m_size;) {
        const std::int64_t count = std::min<std::int64_t>(std::int64_t(block.size()), m_size - offset);
        if (!readAt(m_fd, block.data(), count, offset))
            return {};
        hash.addData(QByteArrayView(block.data(), count));
        offset += count;
    }
    // Written over meanwhile, the bytes hashed may not be the ones loaded.
    if (!unchanged())
        return {};
    return hash.result().toHex();
}

} // namespace media
