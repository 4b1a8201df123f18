/*
 * Turns the text of MIDIWAV_INPUT into the recorder's input. The comparison is exact, so "Card" is
 * not "card": it selects the synthesiser, with the warning.
 */
#include "media/system/inputmode.h"

#include <QtGlobal>

namespace media {

InputMode inputModeFrom(const QString &value)
{
    if (value == QLatin1String("card"))
        return InputMode::SoundCard;
    if (!value.isEmpty() && value != QLatin1String("synth"))
        qWarning("MIDIWAV_INPUT=%s is neither \"synth\" nor \"card\": recording the synthesiser",
                 qUtf8Printable(value));
    return InputMode::Synthesizer;
}

InputMode inputModeFromEnvironment()
{
    return inputModeFrom(qEnvironmentVariable("MIDIWAV_INPUT"));
}

} // namespace media
