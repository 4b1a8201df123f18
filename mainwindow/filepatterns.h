#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

// A ";"-separated list of wildcards ("*.mid;*.kar"), matched against a file's
// name as shown (media::displayedPath), without regard to case: SONG.MID
// matches "*.mid". The marks that stand for bytes that are not UTF-8 stand
// where no wildcard character can.
class FilePatterns {
public:
    explicit FilePatterns(const QString &wildcards);

    bool isEmpty() const { return m_filters.empty(); }
    bool matches(const QString &shownName) const;

private:
    std::vector<QRegularExpression> m_filters;
};

// The names of the files of `directory` that match, hidden ones left out, in
// the order File1 shows them: without regard to case, then by their bytes.
// Each is carried as media/files/filename.h says.
QStringList matchingFiles(const QString &directory, const FilePatterns &patterns);
