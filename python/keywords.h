#pragma once

#include "commandline/options.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace python {

// A keyword argument of the module, as the values of the command-line option
// it stands for: each as that option takes it (a SoundFont's path, "22050",
// "auto").
struct KeywordValues {
    const char *keyword;
    QStringList values;
};

// Reads the keywords' values into `options` through the command line's own
// readers, so that each keyword keeps its option's rules and messages; the
// French reason a value is refused, or that the values cannot go together,
// or empty.
QString readKeywords(const std::vector<KeywordValues> &given, commandline::Options &options);

} // namespace python
