#pragma once

#include <QString>
#include <QtGlobal>

namespace conversion {

// The variables that the main window's procedures share.
struct Variables {
    QString filtre; // pattern of the MIDI file list
    QString opt; // template file name for the chosen options
    qint16 ikf = 0; // number of files in the run
    qint16 idb = 0; // 1-based number of the file being converted
    qint16 s = 0; // seconds of the elapsed time
    qint16 m = 0; // minutes of the elapsed time
    QString ficwav; // result file name, no directory
    qint16 sap = 0; // length in seconds, then seconds of playback
    QString chemin; // program directory, ending in "/": results, "Anom.log"
    QString chsamp; // parent of the program directory, ending in "/"; empty when unknown
    QString sts; // two-digit seconds
    QString stm; // two-digit minutes
    qint16 rsap = 0; // length in seconds of the result being listened to
    qint16 aiglec = 0; // 1 while a result is being listened to
};

} // namespace conversion
