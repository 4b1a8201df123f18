#pragma once

#include <QString>

#include <cstdint>

namespace commandline {

// Where a batch stands, for its progress line.
struct Progress {
    int filesDone = 0; // ended, whatever their outcome
    int filesTotal = 0;
    int filesUnread = 0; // not yet read: their audio is not in audioTotal
    double audioDone = 0; // seconds of results rendered
    double audioTotal = 0; // seconds of the results of the files read
    double elapsed = 0; // wall seconds since the rendering started
    int refused = 0; // of the files done
    int failed = 0; // of the files done
};

// "3/10 fichiers dont 4 pas encore lus, 1 refusé(s), 0 en échec, 125/600 s
// d'audio, 85x temps réel, reste 6 s"; the files not yet read named while
// there are some, the audio in hours from an hour of it on ("12,5/830,0 h
// d'audio"), the speed and the time left once there is something to measure
// them by (the files not read counted as long as those read on average), the
// time left in hours and minutes when it is long.
QString progressLine(const Progress &progress);

// A duration to wait, rounded up: "42 s", "12 min 05 s", "3 h 07 min".
QString durationText(double seconds);

// `line` in at most `columns` characters, so that a terminal does not wrap it:
// its last ", "-separated parts are left out whole while it is too long, then
// what is left is cut.
QString fittedLine(const QString &line, int columns);

// Seconds with one decimal, the French way: "2,6".
QString secondsText(double seconds);

} // namespace commandline
