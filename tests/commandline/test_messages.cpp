// The words the command line borrows: the libraries' own log lines, kept off
// the terminal.
#include "media/synth/librarylog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fluidsynth.h>
#include <glib.h>
#include <unistd.h>

namespace {

// Standard error, sent to a file while it lives.
class CapturedStandardError {
public:
    // The spare descriptor from dup() must be taken before the dup2() below, which replaces
    // descriptor 2; without it the real standard error could not be given back.
    CapturedStandardError()
        : m_saved(::dup(STDERR_FILENO))
    {
        m_fd = ::open(m_folder.filePath(QStringLiteral("stderr")).toLocal8Bit().constData(),
                      O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(m_fd, STDERR_FILENO);
    }
    ~CapturedStandardError() { restore(); }

    // What was written, standard error given back.
    QByteArray text()
    {
        restore();
        QFile file(m_folder.filePath(QStringLiteral("stderr")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

private:
    // Runs from text() and again from the destructor, so m_saved set to -1 marks the work as done:
    // a second run would otherwise close descriptor numbers that may by then belong to something
    // else.
    void restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_fd);
        m_saved = -1;
    }

    // Built before the constructor's body opens a file in it, and removed after the destructor's
    // body has given standard error back.
    QTemporaryDir m_folder;
    int m_saved = -1;
    int m_fd = -1;
};

TEST(LibraryLog, TheLibrariesLinesAreHeldNotPrinted)
{
    QTemporaryDir folder;
    const QString broken = folder.filePath(QStringLiteral("broken.sf2"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a SoundFont");
    file.close();

    CapturedStandardError captured;
    std::vector<media::LibraryLog::Line> lines;
    {
        // The log ends with this inner block, before captured.text() is read, so a line printed
        // while it is being destroyed would count as printed too.
        media::LibraryLog log;
        // A SoundFont that is not one: FluidSynth's errors, and libinstpatch's
        // CRITICAL through GLib.
        fluid_settings_t *settings = new_fluid_settings();
        fluid_synth_t *synth = new_fluid_synth(settings);
        EXPECT_EQ(fluid_synth_sfload(synth, broken.toLocal8Bit().constData(), 1), FLUID_FAILED);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        fluid_log(FLUID_WARN, "a warning");
        fluid_log(FLUID_INFO, "some information");
        g_warning("a GLib warning");
        g_message("a GLib message");
        lines = log.take();
        // take() hands the lines over and keeps none, so a second call at once finds nothing.
        EXPECT_TRUE(log.take().empty());
    }
    const QByteArray printed = captured.text();
    EXPECT_EQ(printed, QByteArray());

    // With each line written as "library: text", one search checks both the words and the library
    // they are credited to.
    QStringList told;
    for (const media::LibraryLog::Line &line : lines)
        told.append(line.library + QStringLiteral(": ") + line.text);
    const QString all = told.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("FluidSynth: Not a RIFF file"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("FluidSynth: a warning"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("GLib: a GLib warning"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("information"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("GLib message"))) << all.toStdString();
}

} // namespace
