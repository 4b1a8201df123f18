#include "media/devices/mediadevice.h"
