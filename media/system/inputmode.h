#pragma once

#include <QString>

namespace media {

// What the recorder records.
enum class InputMode {
    // The synthesiser's own mix, sample for sample; needs no sound card.
    Synthesizer,
    // The system's default recording input, while the synthesiser plays on the
    // default output, as a hardware set-up would.
    SoundCard,
};

// The mode named by a value of MIDIWAV_INPUT: "synth" or "card". Empty means the
// default, the synthesiser; any other value falls back to it, with a warning on
// stderr, so that a typing mistake never leaves the program without an input.
InputMode inputModeFrom(const QString &value);

// The mode MIDIWAV_INPUT asks for, read now.
InputMode inputModeFromEnvironment();

} // namespace media
