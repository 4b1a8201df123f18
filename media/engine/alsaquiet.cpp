/*
 * Replaces ALSA's error handler with one that drops every message it receives.
 */
#include "media/engine/alsaquiet.h"

#include <alsa/asoundlib.h>

namespace media {

namespace {

void ignore(const char *, int, const char *, int, const char *, ...)
{
}

} // namespace

void silenceAlsaErrors()
{
    snd_lib_error_set_handler(ignore);
}

} // namespace media
