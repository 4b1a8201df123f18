#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <vector>

namespace conversion {

// The MIDI files the window lists and `--recursive` takes from a folder.
QString midiFilePatterns();

// A ";"-separated list of wildcards ("*.mid;*.kar"), matched without regard to
// case against the name as shown (media::displayedPath), whose replacement
// marks stand where no wildcard character can. Blank wildcards are ignored.
class FilePatterns {
public:
    explicit FilePatterns(const QString &wildcards);

    bool empty() const { return m_filters.empty(); }
    bool matches(QStringView shownName) const;

private:
    std::vector<QRegularExpression> m_filters;
};

} // namespace conversion
