#include "media/midifile.h"
