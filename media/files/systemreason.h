#pragma once

#include <QString>

namespace media {

// The system's own words for an errno value, as in "Aucun espace disponible sur
// le périphérique". They follow the user's LC_ALL, LC_MESSAGES or LANG when it
// is French; otherwise in French all the same when the system has a French
// locale, since every other word the program says is French; else in the
// user's locale, the only words the system has for it.
QString systemReason(int error);

// The errno value's symbolic name, as "ENOSPC", for records that programs
// read; "E" and its number when the system has no name for it.
QString systemErrorName(int error);

} // namespace media
