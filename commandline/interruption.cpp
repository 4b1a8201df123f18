#include "commandline/interruption.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace commandline {

namespace {

// A signal handler can reach nothing but a static: the signal that came, 0
// while none has.
std::atomic<int> caught{0};

void onSignal(int signal)
{
    int none = 0;
    caught.compare_exchange_strong(none, signal);
}

// Catches `signal` unless it is ignored; what was there is kept in `previous`.
void catchUnlessIgnored(int signal, struct sigaction &previous)
{
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

Interruption::Interruption()
{
    caught.store(0);
    catchUnlessIgnored(SIGINT, m_previousInt);
    catchUnlessIgnored(SIGTERM, m_previousTerm);
}

Interruption::~Interruption()
{
    sigaction(SIGINT, &m_previousInt, nullptr);
    sigaction(SIGTERM, &m_previousTerm, nullptr);
}

bool Interruption::requested() const
{
    return caught.load() != 0;
}

void Interruption::endByTheSignal()
{
    const int signal = caught.load();
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    // The default action of SIGINT and SIGTERM ends the program; the shell's
    // own number for such a death, should it come back.
    ::_exit(128 + signal);
}

} // namespace commandline
