#pragma once

#include <QRect>

class QPalette;
class QColor;
class QWidget;

// Positions and sizes of the windows are written in twips (1/1440 inch):
// 15 twips are one pixel at 96 dots per inch.
int twips(int value);
QRect twipsRect(int left, int top, int width, int height);

// Moves a top-level window to the middle of its screen, its frame included:
// centred before it is shown, it is centred again once the window system has
// given it its frame, unless it has been moved elsewhere meanwhile.
void centreOnScreen(QWidget *window);

// The application's palette with every role fixed on the widget, so that a
// control keeps the standard colours whatever its parent's colours are.
QPalette standardPalette();
// Colours a widget: its background role and its text roles, over the standard palette.
void setColours(QWidget *widget, const QColor &background, const QColor &text);
void setBackground(QWidget *widget, const QColor &background);
void setTextColour(QWidget *widget, const QColor &text);
