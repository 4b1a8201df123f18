#pragma once

#include "commandline/options.h"

#include <QString>

namespace commandline {

// Converts options.files without a window, as the window converts them: the
// same result names, refusals and "Anom.log" lines, in the folder given by
// --output. Results are saved atomically, on options.jobs threads. Tells on
// standard error what it does and returns the exit status.
//
// `programDirectory` is the executable's folder, from which the templates are
// found as the window finds them.
int convertFiles(const Options &options, const QString &programDirectory);

} // namespace commandline
