/*
 * Both paths are cut from the reported string at its last slash; the disk is not consulted, so the
 * directory need not exist.
 */
#include "conversion/programdirectories.h"

ProgramDirectories programDirectories(const QString &reportedDirectory)
{
    ProgramDirectories result;
    result.chemin = reportedDirectory;
    const qsizetype separator = reportedDirectory.lastIndexOf(QLatin1Char('/'));
    if (separator < 0)
        return result;
    result.found = true;
    result.chsamp = reportedDirectory.left(separator + 1);
    result.chemin = reportedDirectory + QLatin1Char('/');
    return result;
}
