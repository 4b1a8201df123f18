#pragma once

#include <QIcon>

// One of the program's pictures ("tuba", "volume", "eye", "notepad"), at 16,
// 32 and 64 pixels.
QIcon picture(const char *name);
