/*
 * Reads the steady clock and the thread's CPU clock at construction and again on each query, so
 * that only the differences are reported.
 */
#include "media/render/worktimer.h"

namespace media {

namespace {

timespec threadCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now;
}

} // namespace

WorkTimer::WorkTimer()
    : m_wallStart(std::chrono::steady_clock::now())
    , m_cpuStart(threadCpuTime())
{
}

double WorkTimer::wallSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wallStart).count();
}

double WorkTimer::cpuSeconds() const
{
    const timespec now = threadCpuTime();
    // The nanosecond difference may be negative: from 1.9 s to 2.1 s it gives 1 - 0.8 = 0.2.
    return double(now.tv_sec - m_cpuStart.tv_sec) + double(now.tv_nsec - m_cpuStart.tv_nsec) / 1e9;
}

} // namespace media
