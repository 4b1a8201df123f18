#include "commandline/interruption.h"

#include <atomic>
#include <csignal>

namespace commandline {

namespace {

// A signal handler can reach nothing but a static.
std::atomic<bool> caught{false};

void onSignal(int)
{
    caught.store(true);
}

struct sigaction handlerFor(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

} // namespace

Interruption::Interruption()
{
    caught.store(false);
    const struct sigaction action = handlerFor(onSignal);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

Interruption::~Interruption()
{
    const struct sigaction action = handlerFor(SIG_DFL);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interruption::requested() const
{
    return caught.load();
}

} // namespace commandline
