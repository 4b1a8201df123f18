#pragma once

#include <QString>

// The two directories every file operation starts from, derived from the
// executable's directory as the system reports it.
struct ProgramDirectories {
    bool found = false; // a "/" was found in the reported directory
    QString chemin; // the program directory, ending in "/" when found
    QString chsamp; // its parent, ending in "/"; empty when not found
};

// The rightmost "/" splits off the parent: "/opt/midiwav/bin" gives chemin
// "/opt/midiwav/bin/" and chsamp "/opt/midiwav/"; the root "/" gives "//" and
// "/". Without any "/", chemin stays as reported and chsamp is empty.
ProgramDirectories programDirectories(const QString &reportedDirectory);
