#pragma once

#include <Qt>

// A window with a title, a system menu and a close box, and no minimise or
// maximise box; together with a fixed size it cannot be resized.
inline Qt::WindowFlags fixedWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint;
}
