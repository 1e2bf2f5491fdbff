// A whole 900 x 900 frame through the scaled copy a desktop window paints from, at the scales a
// window takes: 1 (an exact copy, the baseline), 0.8 (a 1366 x 768 screen), 1.5 (150 % display
// scale) and 2. Compare each with the 1x figure of the same run, and with a bare copy of as many
// client pixels (what any present of that size moves at least).
#include "viewport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int side = 900;

// A frame with detail everywhere (the filter's cost does not depend on the colours).
std::vector<std::uint32_t> frame()
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
    std::uint32_t state = 12345;
    for (auto& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = state >> 8;
    }
    return pixels;
}

void BM_ScaledFrameWholeUpdate(benchmark::State& state)
{
    const int client = static_cast<int>(state.range(0));
    const std::vector<std::uint32_t> pixels = frame();
    const plat::Rect whole{0, 0, side, side};
    plat::ScaledFrame scaled;
    scaled.resize(client, client);
    scaled.update(pixels.data(), side, side, &whole, 1);
    for (auto _ : state) {
        auto changed = scaled.update(pixels.data(), side, side, &whole, 1);
        benchmark::DoNotOptimize(changed.data());
        benchmark::DoNotOptimize(scaled.pixels());
    }
    state.SetLabel(std::to_string(client) + " x " + std::to_string(client));
}
BENCHMARK(BM_ScaledFrameWholeUpdate)->Arg(900)->Arg(720)->Arg(1350)->Arg(1800)->Unit(benchmark::kMillisecond);

void BM_ClientSizedCopy(benchmark::State& state)
{
    const int client = static_cast<int>(state.range(0));
    const std::vector<std::uint32_t> from(static_cast<std::size_t>(client) * client, 0x123456);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof from[0]);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClientSizedCopy)->Arg(720)->Arg(1350)->Arg(1800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
