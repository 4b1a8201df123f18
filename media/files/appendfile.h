#pragma once

#include <QByteArrayView>

namespace media {

// Appends `bytes` in one write to `fd`, a descriptor opened with O_APPEND, so
// that processes sharing the file never mix their records and a reader never
// sees half of one, unless the disk filled under it. Room is reserved first: on
// a full disk nothing is written rather than a part. False when the bytes were
// not written whole, errno telling why.
bool appendWhole(int fd, QByteArrayView bytes);

} // namespace media
