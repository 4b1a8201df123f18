#include "media/wav/resampler.h"

#include <soxr.h>

#include <cstdlib>
#include <mutex>

namespace media {

namespace {

// libsoxr reads these at each creation: they would change its path or its
// block sizes, and with them the rounding of every sample.
constexpr const char *PathSettings[] = {
    "SOXR_USE_SIMD32",  "SOXR_USE_SIMD64",  "SOXR_MIN_DFT_SIZE", "SOXR_LARGE_DFT_SIZE", "SOXR_COEFS_SIZE",
    "SOXR_COEF_INTERP", "SOXR_NUM_THREADS", "SOXR_STRICT_BUF",   "SOXR_NOSMALLINTOPT",
};

} // namespace

// The SIMD path of single precision: the one libsoxr takes by default on every
// x86-64 machine, so results keep the bytes they always had there.
void pinResamplerPath()
{
    static std::once_flag pinned;
    std::call_once(pinned, [] {
        ::setenv("SOXR_USE_SIMD", "1", 1);
        for (const char *name : PathSettings)
            ::unsetenv(name);
    });
}

void ResamplerDeleter::operator()(soxr *resampler) const
{
    soxr_delete(resampler);
}

Resampler createResampler(int fromRate, int toRate, int channels)
{
    pinResamplerPath();
    const soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    Resampler resampler(soxr_create(fromRate, toRate, unsigned(channels), &error, &ioSpec, &quality, nullptr));
    if (error)
        return nullptr;
    return resampler;
}

} // namespace media
