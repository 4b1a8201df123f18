#pragma once

#include "conversion/filepatterns.h"

#include <QString>
#include <QStringList>

// The names of the files of `directory` that match, hidden ones left out, in
// the order File1 shows them: without regard to case, then by their bytes.
// Each is carried as media/files/filename.h says.
QStringList matchingFiles(const QString &directory, const conversion::FilePatterns &patterns);
