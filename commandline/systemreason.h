#pragma once

#include <QString>

namespace commandline {

// The system's own words for an errno value, as in "Aucun espace disponible sur
// le périphérique". They follow the user's LC_ALL, LC_MESSAGES or LANG when it
// is French; otherwise in French all the same when the system has a French
// locale, since every other word the program says is French; else in the
// user's locale, the only words the system has for it.
QString systemReason(int error);

} // namespace commandline
