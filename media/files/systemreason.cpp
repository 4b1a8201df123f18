/*
 * Turns an errno value into words for the user and into a symbolic name for records. The words
 * come from a locale object made for the one call, so the process's global locale is not changed,
 * and it matters only when no such object can be made.
 */
#include "media/files/systemreason.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace media {

namespace {

constexpr const char *frenchLocale = "fr_FR.UTF-8";

// The locale the user asked for messages, as setlocale(LC_MESSAGES, "") reads it.
std::string userMessagesLocale()
{
    // An empty variable counts as unset and lets the next one decide.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char *value = std::getenv(variable); value && *value)
            return value;
    return "C";
}

bool isFrench(const std::string &locale)
{
    // The character after "fr" matters: the bare prefix would also take "frr_DE", another
    // language.
    return locale == "fr" || locale.starts_with("fr_") || locale.starts_with("fr.") || locale.starts_with("fr@");
}

// The messages of `name` in UTF-8, whatever the user's character set.
locale_t messagesLocale(const std::string &name)
{
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!utf8)
        return locale_t(nullptr);
    // On success newlocale takes over utf8, leaving only the result to free; on failure utf8 must
    // still be freed here.
    const locale_t result = newlocale(LC_MESSAGES_MASK, name.c_str(), utf8);
    if (!result)
        freelocale(utf8);
    return result;
}

} // namespace

QString systemReason(int error)
{
    const std::string user = userMessagesLocale();
    locale_t locale = isFrench(user) ? messagesLocale(user) : locale_t(nullptr);
    if (!locale)
        locale = messagesLocale(frenchLocale);
    if (!locale)
        locale = messagesLocale(user);
    if (!locale)
        return QString::fromLocal8Bit(std::strerror(error));
    // Copied into a QString before freelocale, which may invalidate the text.
    const QString reason = QString::fromUtf8(strerror_l(error, locale));
    freelocale(locale);
    return reason;
}

QString systemErrorName(int error)
{
    if (const char *name = strerrorname_np(error))
        return QString::fromLatin1(name);
    return QStringLiteral("E%1").arg(error);
}

} // namespace media
