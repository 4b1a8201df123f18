#pragma once

#include <csignal>

namespace commandline {

// SIGINT and SIGTERM, caught for as long as it lives, so that the conversion
// can stop in order and leave no partial file. One at a time. A signal that
// was ignored when it was made (nohup, a job started with "&" in a script)
// stays ignored.
class Interruption {
public:
    Interruption();
    ~Interruption();

    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    // A signal came since the start.
    bool requested() const;

    // Once the conversion has stopped in order: ends the program by the signal
    // that came, with its default action, so that the shell sees a death by
    // SIGINT or SIGTERM (and a loop around the program stops at Ctrl-C).
    [[noreturn]] void endByTheSignal();

private:
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

} // namespace commandline
