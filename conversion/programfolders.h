#pragma once

#include "conversion/programdirectories.h"

#include <QString>

// Where the program finds its templates and read-me, and keeps its results and
// "Anom.log": beside itself when run from its build tree, as the directories
// rule derives them; installed under a prefix, the templates and read-me in
// <prefix>/share/midiwav/, and the results in a folder of the user's when the
// program's own folder is not writable.
struct ProgramFolders {
    ProgramDirectories directories; // chemin and chsamp as the conversion uses them
    QString readMe; // the file "Lisez.moi"
};

// Where a user's results go when the program's folder is not theirs: the music
// folder's midiwav/ or, when there is no music folder, the data folder's.
struct UserFolders {
    QString music; // empty when the user has none
    QString data; // XDG_DATA_HOME or its default
};

// From the executable's folder as the system reports it. `programFolderWritable`
// tells whether the user can write there.
ProgramFolders programFolders(const QString &reportedDirectory, bool programFolderWritable, const UserFolders &user);
// The same with the facts of this machine and user.
ProgramFolders programFolders(const QString &reportedDirectory);
