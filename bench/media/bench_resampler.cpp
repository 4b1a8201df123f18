// What pinning libsoxr's path costs: the program's resamplers (the SIMD path of
// single precision, pinned) beside libsoxr's scalar path, which SOXR_USE_SIMD=0
// chose before the pin, on the same minutes of the engine's stereo float,
// resampled to each target rate. CPU seconds per hour of audio, and the number
// of 16-bit samples that differ between the two paths.
//
//   bench_resampler [minutes]   (10 by default)

#include "media/wav/resampler.h"
#include "proc.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int EngineRate = 44100;
constexpr std::size_t Block = 4096;

// Music-like: two tones and a little noise, the same on every run.
std::vector<float> engineOutput(std::size_t frames)
{
    std::vector<float> data(2 * frames);
    std::uint32_t noise = 1;
    for (std::size_t f = 0; f < frames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / 16777216.0 - 0.5) * 0.1;
        data[2 * f] = float(0.4 * std::sin(f * 0.0627) + n);
        data[2 * f + 1] = float(0.3 * std::sin(f * 0.0301) - n);
    }
    return data;
}

struct Run {
    double cpuSeconds = 0;
    std::vector<short> samples;
    const char *path = "";
};

Run resample(soxr *resampler, const std::vector<float> &in, int rate)
{
    Run run;
    run.path = soxr_engine(resampler);
    const std::size_t frames = in.size() / 2;
    std::vector<float> out(2 * (Block * std::size_t(rate) / EngineRate + 1024));
    const std::size_t outCapacity = out.size() / 2;
    auto keep = [&](std::size_t produced) {
        for (std::size_t i = 0; i < 2 * produced; ++i)
            run.samples.push_back(short(std::lrint(std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f))));
    };
    const double start = testsupport::cpuSeconds();
    for (std::size_t at = 0; at < frames; at += Block) {
        const std::size_t n = std::min(Block, frames - at);
        std::size_t used = 0;
        while (used < n) {
            std::size_t taken = 0;
            std::size_t produced = 0;
            soxr_process(resampler, in.data() + 2 * (at + used), n - used, &taken, out.data(), outCapacity, &produced);
            keep(produced);
            used += taken;
        }
    }
    for (std::size_t produced = 1; produced > 0;) {
        soxr_process(resampler, nullptr, 0, nullptr, out.data(), outCapacity, &produced);
        keep(produced);
    }
    run.cpuSeconds = testsupport::cpuSeconds() - start;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    const long minutes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: bench_resampler [minutes]\n");
        return 2;
    }
    const std::vector<float> in = engineOutput(std::size_t(minutes) * 60 * EngineRate);
    const double perHour = 60.0 / double(minutes);

    std::printf("%ld minutes of 44100 Hz stereo float, CPU seconds per hour of audio\n", minutes);
    std::printf("%-8s %16s %16s %10s %18s\n", "to (Hz)", "pinned", "scalar", "ratio", "samples differing");
    const int rates[] = {11025, 22050, 32000, 48000};
    // The scalar path as SOXR_USE_SIMD=0 chose it, all made before the pin.
    std::vector<Run> scalarRuns;
    const soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    ::setenv("SOXR_USE_SIMD", "0", 1);
    for (const int rate : rates) {
        soxr *scalar = soxr_create(EngineRate, rate, 2, nullptr, &ioSpec, &quality, nullptr);
        scalarRuns.push_back(resample(scalar, in, rate));
        soxr_delete(scalar);
    }
    for (std::size_t r = 0; r < std::size(rates); ++r) {
        const media::Resampler pinned = media::createResampler(EngineRate, rates[r], 2);
        const Run fast = resample(pinned.get(), in, rates[r]);
        const Run &slow = scalarRuns[r];
        std::size_t differing = 0;
        for (std::size_t i = 0; i < std::min(slow.samples.size(), fast.samples.size()); ++i)
            differing += slow.samples[i] != fast.samples[i];
        std::printf("%-8d %9.2f (%-5s) %9.2f (%-5s) %10.2f %10zu of %zu\n", rates[r], fast.cpuSeconds * perHour,
                    fast.path, slow.cpuSeconds * perHour, slow.path, slow.cpuSeconds / fast.cpuSeconds, differing,
                    fast.samples.size());
    }
    return 0;
}
