#pragma once

#include <QString>

#include <cstdint>

namespace commandline {

// Where a batch stands, for its progress line.
struct Progress {
    int filesDone = 0;
    int filesTotal = 0;
    double audioDone = 0; // seconds of results rendered
    double audioTotal = 0; // seconds of all the results
    double elapsed = 0; // wall seconds since the start
};

// "3/10 fichiers, 125/600 s d'audio, 85x temps réel, reste 6 s"; the speed and
// the time left once there is something to measure them by.
QString progressLine(const Progress &progress);

// `line` in at most `columns` characters, so that a terminal does not wrap it:
// its last ", "-separated parts are left out whole while it is too long, then
// what is left is cut.
QString fittedLine(const QString &line, int columns);

// Seconds with one decimal, the French way: "2,6".
QString secondsText(double seconds);

} // namespace commandline
