#pragma once

#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

// The middle of the window with its frame is the screen's, within the half
// pixel that an odd difference of sizes leaves.
inline bool isCentred(const QWidget *window)
{
    const QRect screen = window->screen()->geometry();
    const QRect frame = window->frameGeometry();
    // Twice the middles, in whole pixels.
    const int dx = 2 * frame.x() + frame.width() - (2 * screen.x() + screen.width());
    const int dy = 2 * frame.y() + frame.height() - (2 * screen.y() + screen.height());
    return std::abs(dx) <= 1 && std::abs(dy) <= 1;
}
