#pragma once

namespace media {

class SaveFile;

// libsndfile gives each Ogg stream it writes a serial number drawn from the
// time of day, so the same sound never had the same bytes twice. This sets every
// page of `file`, a whole Ogg Vorbis file just written, to one fixed serial
// number and its checksum to match. False when the file is not a sequence of
// Ogg pages or cannot be written.
bool fixOggSerial(SaveFile &file);

} // namespace media
