// The system's reasons, told in French by the window and the command line alike.
#include "media/files/systemreason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// The locale variables of the environment, as a test sets them.
class LocaleEnvironment {
public:
    // A null argument removes the variable, so what the test was started with cannot leak into a
    // case.
    LocaleEnvironment(const char *lcAll, const char *lcMessages, const char *lang)
    {
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
    }
    // Removes all three variables and does not bring back the values they had before the
    // constructor ran.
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
    // For messages, LC_ALL goes before LC_MESSAGES, which goes before LANG. The first three rows
    // each make a different variable the one that chooses French.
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
        // An unset variable shows as "-", so the first row is traced as "- - fr_FR.UTF-8".
        SCOPED_TRACE(std::string(e.lcAll ? e.lcAll : "-") + " " + (e.lcMessages ? e.lcMessages : "-") + " "
                     + (e.lang ? e.lang : "-"));
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, before the reasons are asked for.
        const LocaleEnvironment environment(e.lcAll, e.lcMessages, e.lang);
        for (const auto &r : reasons)
            EXPECT_EQ(media::systemReason(r.error), QString::fromUtf8(r.reason));
    }
}

} // namespace
