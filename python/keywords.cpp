#include "python/keywords.h"

#include "commandline/optiontable.h"

#include <QLatin1StringView>

#include <cstdlib>

namespace python {

namespace {

// Each keyword of the module and the option of the command line it stands
// for; a new keyword is a row here and an argument of its function.
struct Keyword {
    const char *keyword;
    const char *option;
};

constexpr Keyword keywords[] = {
    {"soundfonts", "soundfont"},
    {"rate", "rate"},
    {"channels", "channels"},
    {"tail", "tail"},
    {"normalize", "normalize"},
    {"stems", "stems"},
    {"jobs", "jobs"},
    {"bits", "bits"},
    {"notes", "notes"},
    {"beats", "beats"},
    {"transpose", "transpose"},
    {"tempo", "tempo"},
    {"reverb", "reverb"},
    {"chorus", "chorus"},
    {"random", "random"},
    {"seed", "seed"},
    {"stem_loudness", "stem-loudness"},
};

const commandline::OptionRow &rowOf(QLatin1StringView keyword)
{
    for (const Keyword &k : keywords) {
        if (keyword != QLatin1StringView(k.keyword))
            continue;
        for (const commandline::OptionRow &row : commandline::optionTable()) {
            if (QLatin1StringView(row.name) == QLatin1StringView(k.option))
                return row;
        }
    }
    // Every keyword has its row, and every row its option: a missing one is a
    // fault of this file.
    std::abort();
}

} // namespace

QString readKeywords(const std::vector<KeywordValues> &given, commandline::Options &options)
{
    commandline::Reading reading{options};
    for (const KeywordValues &keyword : given) {
        const commandline::OptionRow &row = rowOf(QLatin1StringView(keyword.keyword));
        for (const QString &value : keyword.values) {
            if (const QString why = row.read(reading, value); !why.isEmpty())
                return why;
        }
    }
    if (const QString why = commandline::variationContradiction(reading.options); !why.isEmpty())
        return why;
    commandline::settleDraw(reading.options);
    options = reading.options;
    return {};
}

} // namespace python
