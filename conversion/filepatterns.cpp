/*
 * Wildcards become case-insensitive regular expressions once, at construction, so matches() only
 * runs them until one accepts the name.
 */
#include "conversion/filepatterns.h"

#include <algorithm>

namespace conversion {

QString midiFilePatterns()
{
    return QStringLiteral("*.mid;*.rmi;*.mff;*.midi;*.kar");
}

FilePatterns::FilePatterns(const QString &wildcards)
{
    for (const QString &wildcard : wildcards.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The pattern built is anchored: "*.mid" accepts "A.MID" but not "a.mid.bak".
        if (!wildcard.trimmed().isEmpty())
            m_filters.push_back(QRegularExpression::fromWildcard(wildcard.trimmed(), Qt::CaseInsensitive));
    }
}

bool FilePatterns::matches(QStringView shownName) const
{
    // With no filters nothing matches.
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [&shownName](const QRegularExpression &filter) { return filter.match(shownName).hasMatch(); });
}

} // namespace conversion
