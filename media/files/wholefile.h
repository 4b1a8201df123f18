#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// A file's bytes as one reading found them.
struct WholeFile {
    enum class Failure {
        None,
        System, // the system refused: `error` says why (missing, a folder, no permission, an I/O error)
        NotRegular, // a FIFO, a device or a socket: never waited for
        TooBig, // more bytes than the limit
    };
    Failure failure = Failure::None;
    int error = 0; // errno, with Failure::System
    std::vector<std::uint8_t> bytes;
};

// Reads the regular file at `path` whole, in one pass and never more than
// `limit` bytes: what it holds as the reading goes, whatever its size said
// when it was opened, so that a file that grows or shrinks meanwhile still
// gives one consistent set of bytes or a failure.
WholeFile readWholeFile(const QString &path, std::size_t limit);

} // namespace media
