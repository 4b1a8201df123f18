#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace media {

// Everything that waits reads one clock: the steady clock in the program, a
// hand-driven one in tests and benchmarks, so no test sleeps through real time.
// now() may be called from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
};

class SteadyClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

class ManualClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(m_now.load()); }
    void advance(std::chrono::nanoseconds step) { m_now += step.count(); }

private:
    std::atomic<std::int64_t> m_now{0};
};

} // namespace media
