#pragma once

#include "commandline/options.h"

#include <QString>

#include <initializer_list>
#include <span>

namespace commandline {

// The command line as read so far.
struct Reading {
    Options options;
    bool floatWanted = false; // --float: weighed against --bits once every option is read
};

// Reads an option's value (empty for an option that takes none) into the
// reading; gives the French reason the value is refused, or nothing.
using Reader = QString (*)(Reading &, const QString &value);

// The rule that refuses an option in one of the two modes, checked once every
// option is read. An option belongs to every mode its rule does not refuse it
// in.
enum class ModeRule {
    None, // any mode: the options that choose one
    Inputs, // the window takes the files given as they are: no list, folder walk, share, time limit or tree
    Records, // the window keeps no records of its results
    Stems, // the window writes a mix alone
    Stacked, // the window plays one SoundFont
    Pace, // --convert is always as fast as it can be
    Batch, // the window keeps its own format and folder
    Results, // the window's results are its templates'
    Variety, // the window plays each file as it is
};

// Where an option's paragraph stands in --help.
enum class Topic {
    Window, // the window's options
    Run, // --convert and what every conversion takes
    Inputs, // which files are read, and the tree their results keep
    Sharing, // the share of a batch, and its time limit
    Records, // what is written beside the results
    Results, // what a result is made of
    Asking, // --help, --version
};

// One paragraph of --help: its lines, wrapped by hand.
struct HelpParagraph {
    Topic topic;
    const char *text; // lines after the first stand under it
    const char *form = nullptr; // the value as this paragraph shows it; nullptr: the option's
};

struct OptionRow {
    const char *name; // the long name, without "--"
    char letter; // the short form; 0: none
    const char *value; // the value's name in --help; nullptr: the option takes none
    Reader read;
    ModeRule rule;
    std::initializer_list<HelpParagraph> help;
    // Given, the option counts for its rule unless this says otherwise, as
    // when its value is what the mode would do without it.
    bool (*inUse)(const Options &) = nullptr;
};

// Every option, in the order an ambiguous abbreviation lists them and a rule
// names them: a new option goes at the end.
std::span<const OptionRow> optionTable();

// How --help and the messages name an option: "--jobs".
QString longName(const OptionRow &row);

} // namespace commandline
