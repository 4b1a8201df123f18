// Reads a generated 1 MB Standard MIDI File with our reader and, as a peer, with
// FluidSynth's player, which parses a file when its playback begins.
#include "media/midi/midifile.h"

#include "hostilefiles.h"
#include "midifilebuilder.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace miditest;

// Format 1, a tempo track with a change every beat and 15 instrument tracks of
// notes in running status with controllers, pitch bends, lyrics and sysex.
Bytes makeSong(std::size_t targetSize)
{
    const std::uint16_t division = 480;
    const int tracks = 16;
    const std::size_t perTrack = targetSize / tracks;
    Bytes out = header(1, tracks, division);

    Track tempo;
    tempo.meta(0, 0x03, {'B', 'e', 'n', 'c', 'h'});
    for (std::uint32_t i = 0; tempo.body().size() < perTrack; ++i)
        tempo.tempo(i == 0 ? 0 : division, 400000 + (i % 50) * 4000);
    append(out, tempo.end(0).chunk());

    for (int t = 1; t < tracks; ++t) {
        const std::uint8_t channel = std::uint8_t(t % 16);
        Track track;
        track.event(0, {std::uint8_t(0xC0 | channel), std::uint8_t(t * 7 % 128)});
        track.sysex(0, 0xF0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
        for (std::uint32_t n = 0; track.body().size() < perTrack; ++n) {
            const std::uint8_t key = std::uint8_t(36 + (n * 5 + t) % 60);
            track.event(n % 4 == 0 ? 0 : 60, {std::uint8_t(0x90 | channel), key, 100});
            track.event(0, {std::uint8_t(key + 4), 90});
            track.event(120, {key, 0});
            track.event(0, {std::uint8_t(key + 4), 0});
            if (n % 8 == 0)
                track.event(0, {std::uint8_t(0xB0 | channel), 7, std::uint8_t(n % 128)});
            if (n % 16 == 0)
                track.event(0, {std::uint8_t(0xE0 | channel), 0, std::uint8_t(64 + n % 32)});
            if (n % 32 == 0)
                track.meta(0, 0x05, {'l', 'a'});
        }
        append(out, track.end(0).chunk());
    }
    return out;
}

const Bytes &song()
{
    static const Bytes bytes = makeSong(1u << 20);
    return bytes;
}

void BM_ReadMidiFile(benchmark::State &state)
{
    const Bytes &bytes = song();
    std::size_t events = 0;
    for (auto _ : state) {
        auto file = media::readMidiFile(std::span<const std::uint8_t>(bytes));
        if (!file) {
            state.SkipWithError("the generated file was refused");
            return;
        }
        events = 0;
        for (const auto &track : file->tracks)
            events += track.events.size();
        benchmark::DoNotOptimize(file->lengthUs);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    state.counters["events"] = double(events);
    state.counters["file_bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReadMidiFile)->Unit(benchmark::kMillisecond);

void BM_PlaybackOrder(benchmark::State &state)
{
    const auto file = media::readMidiFile(std::span<const std::uint8_t>(song()));
    for (auto _ : state) {
        auto order = file->playbackOrder();
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_PlaybackOrder)->Unit(benchmark::kMillisecond);

// Files shaped to make a reader slow, at several sizes each: the time per byte
// stays flat, and the fitted complexity is O(N) in the file's size. The sizes
// of the first two keep their events above 32 MB, where each read gets fresh
// pages from the system (below it, the allocator hands back the pages of the
// read before, several times faster).
template<typename Make>
void readHostile(benchmark::State &state, Make make)
{
    const Bytes bytes = make(std::uint32_t(state.range(0)));
    for (auto _ : state) {
        auto file = media::readMidiFile(std::span<const std::uint8_t>(bytes));
        if (!file) {
            state.SkipWithError("the generated file was refused");
            return;
        }
        benchmark::DoNotOptimize(file->lengthUs);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    state.SetComplexityN(std::int64_t(bytes.size()));
}

void BM_ReadTinyEvents(benchmark::State &state)
{
    readHostile(state, [](std::uint32_t n) { return tinyEvents(n); });
}
BENCHMARK(BM_ReadTinyEvents)
    ->RangeMultiplier(2)
    ->Range(1 << 21, 1 << 23)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ReadHugeDeltas(benchmark::State &state)
{
    readHostile(state, [](std::uint32_t n) { return hugeDeltas(n); });
}
BENCHMARK(BM_ReadHugeDeltas)
    ->RangeMultiplier(2)
    ->Range(1 << 21, 1 << 23)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Tracks and tempo changes grow together.
void BM_ReadManyTracksOverALongTempoMap(benchmark::State &state)
{
    readHostile(state, [](std::uint32_t n) { return manyTracks(std::uint16_t(std::min<std::uint32_t>(n, 65535)), n); });
}
BENCHMARK(BM_ReadManyTracksOverALongTempoMap)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

int ignoreEvent(void *, fluid_midi_event_t *)
{
    return FLUID_OK;
}

// FluidSynth parses the queued file on the player's first tick, which the
// synthesiser runs while rendering; events go to a callback that drops them.
void BM_FluidSynthPlayerLoad(benchmark::State &state)
{
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    const Bytes &bytes = song();
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t *synth = new_fluid_synth(settings);
    float left[64], right[64];
    int ticks = 0;
    for (auto _ : state) {
        fluid_player_t *player = new_fluid_player(synth);
        fluid_player_set_playback_callback(player, ignoreEvent, nullptr);
        fluid_player_add_mem(player, bytes.data(), bytes.size());
        fluid_player_play(player);
        fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
        ticks = fluid_player_get_total_ticks(player);
        fluid_player_stop(player);
        delete_fluid_player(player);
    }
    if (ticks <= 0)
        state.SkipWithError("FluidSynth did not load the file");
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    state.counters["total_ticks"] = double(ticks);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(BM_FluidSynthPlayerLoad)->Unit(benchmark::kMillisecond);

// The same work without any file: what the peer's figure includes besides parsing.
void BM_FluidSynthPlayerEmpty(benchmark::State &state)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_synth_t *synth = new_fluid_synth(settings);
    float left[64], right[64];
    for (auto _ : state) {
        fluid_player_t *player = new_fluid_player(synth);
        fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
        delete_fluid_player(player);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(BM_FluidSynthPlayerEmpty)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
