#include "media/mediadevice.h"
