#pragma once

#include <chrono>
#include <ctime>

namespace media {

// The wall and CPU time spent on one piece of work by the thread that does
// it: started when made, read on the same thread.
class WorkTimer {
public:
    WorkTimer();

    double wallSeconds() const;
    // CPU time of the calling thread since the timer was made.
    double cpuSeconds() const;

private:
    std::chrono::steady_clock::time_point m_wallStart;
    timespec m_cpuStart{};
};

} // namespace media
