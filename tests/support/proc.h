#pragma once

#include <QString>

#include <sys/resource.h>

#include <vector>

namespace testsupport {

// What the kernel tells of a process through /proc, for the tests and the
// benchmarks that watch memory and open files.

// A field of /proc/self/status counted in kB ("VmRSS", "VmHWM"); -1 when it
// cannot be read.
long statusKb(const char *field);
// Resident memory of this process, in kB; -1 when it cannot be read.
long residentKb();

// User and system CPU time in seconds, of this process or, with
// RUSAGE_CHILDREN, of its children waited for.
double cpuSeconds(int who = RUSAGE_SELF);

struct OpenDescriptor {
    int number = -1;
    QString target; // the path, "socket:[...]", "... (deleted)"
};
// The file descriptors process `pid` has open (this process when 0), with
// what each refers to.
std::vector<OpenDescriptor> openDescriptors(qint64 pid = 0);

} // namespace testsupport
