#pragma once

#include <memory>

struct soxr;

namespace media {

struct ResamplerDeleter {
    void operator()(soxr *resampler) const;
};
using Resampler = std::unique_ptr<soxr, ResamplerDeleter>;

// The program's resampler: libsoxr at high quality, interleaved float in and
// out. libsoxr picks its code path and block sizes when it is created, from the
// CPU and from SOXR_* environment variables, and each path rounds differently;
// every resampler is made on the same path, so that a result has the same bytes
// whatever machine or environment rendered it. nullptr when libsoxr refuses.
Resampler createResampler(int fromRate, int toRate, int channels);

// Pins libsoxr's path for the whole process. createResampler() does it too;
// the program calls it first thing in main(), before any thread can read the
// environment it changes.
void pinResamplerPath();

} // namespace media
