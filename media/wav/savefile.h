#pragma once

#include "media/wav/outputfile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <system_error>

namespace media {

// The file a save writes its WAV file into, through libsndfile's virtual I/O: a
// temporary file beside the target (unnamed where the file system allows it)
// that replaces the target only on commit(). A write that fails or falls short
// is remembered, even one that libsndfile does not report (the header it
// rewrites when it closes the file), and commit() then refuses, leaving the
// target as it was and no temporary file behind.
//
// The target is a path as media/files/filename.h carries it, so that any name
// the file system takes can be written; QSaveFile would lose its odd bytes.
//
// Tests make a chosen write fail by overriding writeBytes().
class SaveFile : public OutputFile {
public:
    explicit SaveFile(const QString &target);
    ~SaveFile() override;

    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    bool open();
    // At the current position; the bytes written, fewer when the write failed.
    qint64 write(const char *data, qint64 size) override;
    bool seek(qint64 position) override;
    qint64 pos() const override;
    qint64 size() const override;
    // `size` bytes written before, from `position`; false when they are not there.
    bool readAt(char *data, qint64 size, qint64 position) const;
    // Replaces the target with what was written; false when a write failed or
    // the replacement did.
    bool commit();

    // Why the first failure failed (open, write or replacement), as errno told
    // it; empty while nothing failed.
    std::error_code error() const { return m_error; }
    // The folder the file goes to: where a failure happened.
    QString folder() const;

protected:
    virtual qint64 writeBytes(const char *data, qint64 size);

private:
    bool openUnnamed();
    bool openNamed();
    // Gives the written file the name `m_temporary` beside the target.
    bool nameTemporary();
    void discard();
    void noteFailure();

    const QByteArray m_target;
    const QByteArray m_folder;
    QByteArray m_temporary; // empty while the file has no name
    int m_fd = -1;
    qint64 m_pos = 0;
    qint64 m_size = 0;
    bool m_writeFailed = false;
    std::error_code m_error;
};

// Makes the SaveFile of each save; the program's own is openSaveFile.
using SaveFileFactory = std::function<std::unique_ptr<SaveFile>(const QString &target)>;
std::unique_ptr<SaveFile> openSaveFile(const QString &target);

} // namespace media
