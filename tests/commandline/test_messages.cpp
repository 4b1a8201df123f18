// The words the command line borrows: the system's reasons, and the libraries'
// own log lines kept off the terminal.
#include "commandline/systemreason.h"
#include "media/synth/librarylog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fluidsynth.h>
#include <glib.h>
#include <unistd.h>

namespace {

// The locale variables of the environment, as a test sets them.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char *lcAll, const char *lcMessages, const char *lang)
    {
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
    }
    ~LocaleEnvironment()
    {
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            ::unsetenv(name);
    }

private:
    static void set(const char *name, const char *value)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
};

TEST(SystemReason, TheSystemsFrenchWordsWhateverTheUsersLocale)
{
    const struct {
        const char *lcAll;
        const char *lcMessages;
        const char *lang;
    } environments[] = {
        {nullptr, nullptr, "fr_FR.UTF-8"},
        {nullptr, "fr_FR.UTF-8", "C"},
        {"fr_FR.UTF-8", "C", "C"},
        {nullptr, nullptr, "C.UTF-8"},
        {nullptr, nullptr, nullptr},
        {nullptr, nullptr, "de_DE.UTF-8"}, // not installed
        {"fr_FR.ISO-8859-1", nullptr, nullptr}, // French, not installed
    };
    const struct {
        int error;
        const char *reason;
    } reasons[] = {
        {ENOSPC, "Aucun espace disponible sur le périphérique"},
        {EROFS, "Système de fichiers accessible en lecture seulement"},
        {EACCES, "Permission non accordée"},
        {ENOENT, "Aucun fichier ou dossier de ce type"},
        {EISDIR, "est un dossier"},
        {ENOTDIR, "N'est pas un dossier"},
    };
    for (const auto &e : environments) {
        SCOPED_TRACE(std::string(e.lcAll ? e.lcAll : "-") + " " + (e.lcMessages ? e.lcMessages : "-") + " "
                     + (e.lang ? e.lang : "-"));
        const LocaleEnvironment environment(e.lcAll, e.lcMessages, e.lang);
        for (const auto &r : reasons)
            EXPECT_EQ(commandline::systemReason(r.error), QString::fromUtf8(r.reason));
    }
}

// Standard error, sent to a file while it lives.
class CapturedStandardError {
public:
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
    void restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_fd);
        m_saved = -1;
    }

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
        EXPECT_TRUE(log.take().empty());
    }
    const QByteArray printed = captured.text();
    EXPECT_EQ(printed, QByteArray());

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
