#pragma once

namespace commandline {

// SIGINT and SIGTERM, caught for as long as it lives, so that the conversion
// can stop in order and leave no partial file. One at a time.
class Interruption {
public:
    Interruption();
    ~Interruption();

    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    // A signal came since the start.
    bool requested() const;
};

} // namespace commandline
