#pragma once

#include <QtGlobal>

namespace media {

// Reads `size` bytes of `fd` from `offset`, through short reads and signals;
// false when they are not all there.
bool readAt(int fd, char *data, qint64 size, qint64 offset);

// Writes `size` bytes to `fd` at `offset`, through short writes and signals;
// the bytes written, fewer when a write failed (errno tells why).
qint64 writeAt(int fd, const char *data, qint64 size, qint64 offset);

} // namespace media
