#pragma once

#include <QString>
#include <QStringList>

// Starts the desktop's volume control, the first one found on the PATH,
// detached and without a shell. Returns what the user is told when none could
// be started, in French, naming what was tried; empty once one has started.
QString startVolumeControl();

// The programs looked for, in order.
QStringList volumeControlNames();
