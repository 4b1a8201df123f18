#include "mainwindow/form1.h"

Form1::Form1(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Conversion de fichiers Midi en Wav"));
}
