/*
 * Collects what FluidSynth and GLib log in a list guarded by a mutex. The constructor installs
 * process-wide handlers with this object's address as their user data, the callbacks append
 * through hold(), and take() empties the list. The destructor puts the default handlers back, so a
 * second log alive at that moment would stop receiving lines.
 */
#include "media/synth/librarylog.h"

#include <fluidsynth.h>
#include <glib.h>

namespace media {

namespace {

constexpr int heldFluidLevels[] = {FLUID_PANIC, FLUID_ERR, FLUID_WARN};
constexpr int droppedFluidLevels[] = {FLUID_INFO, FLUID_DBG};
constexpr int heldGLibLevels = G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING;

void dropFluid(int, const char *, void *)
{
}

} // namespace

// The C callbacks, which reach the log through their user data.
struct LibraryLogCallbacks {
    static void fromFluid(int, const char *message, void *log)
    {
        static_cast<LibraryLog *>(log)->hold({QStringLiteral("FluidSynth"), QString::fromUtf8(message)});
    }

    static void fromGLib(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer log)
    {
        // The level may also carry flag bits, such as the one for a fatal message, so it is tested
        // as a mask and not compared for equality.
        if (!(level & heldGLibLevels))
            return;
        static_cast<LibraryLog *>(log)->hold(
            {domain ? QString::fromUtf8(domain) : QStringLiteral("GLib"), QString::fromUtf8(message)});
    }
};

LibraryLog::LibraryLog()
{
    for (const int level : heldFluidLevels)
        fluid_set_log_function(level, LibraryLogCallbacks::fromFluid, this);
    for (const int level : droppedFluidLevels)
        fluid_set_log_function(level, dropFluid, nullptr);
    g_log_set_default_handler(LibraryLogCallbacks::fromGLib, this);
}

LibraryLog::~LibraryLog()
{
    for (const int level : heldFluidLevels)
        fluid_set_log_function(level, fluid_default_log_function, nullptr);
    for (const int level : droppedFluidLevels)
        fluid_set_log_function(level, fluid_default_log_function, nullptr);
    g_log_set_default_handler(g_log_default_handler, nullptr);
}

std::vector<LibraryLog::Line> LibraryLog::take()
{
    std::lock_guard lock(m_mutex);
    std::vector<Line> lines;
    // The swap leaves an empty list behind without copying a line, so the lock is held only
    // briefly.
    lines.swap(m_lines);
    return lines;
}

void LibraryLog::hold(Line line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
}

} // namespace media
