// Cost of one lighting-preview frame per effect. The frame must stay far below the 50 ms timer period and must
// not allocate; allocations inside the timed loop are counted through a replaced global operator new and
// reported as the "allocations" counter (expected 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "lighting/PreviewEngine.h"

namespace {
std::atomic<long> g_allocations{0};
}

// The replaced global allocation functions pair malloc with free themselves; GCC cannot see that through the
// replacement and reports the pair as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using keyvane::lighting::ClockSeededRandom;
using keyvane::lighting::MakeColour;
using keyvane::lighting::PreviewEngine;
using keyvane::lighting::PreviewInput;

void PreviewFrame(benchmark::State& state)
{
    ClockSeededRandom random;
    PreviewEngine engine(random);
    PreviewInput in;
    in.mode = static_cast<int>(state.range(0));
    in.colourful = static_cast<std::uint8_t>(state.range(1));
    in.direction = 255;
    in.userColour = MakeColour(200, 100, 50);
    in.lightingView = true;
    engine.Frame(in); // first frame sets up the effect's state

    const long before = g_allocations.load();
    for (auto _ : state) {
        engine.Frame(in);
        benchmark::DoNotOptimize(engine.Output());
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}

void Effects(benchmark::internal::Benchmark* b)
{
    for (int mode : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 18, 20})
        for (int colourful : {0, 1})
            b->Args({mode, colourful});
}

BENCHMARK(PreviewFrame)->ArgNames({"mode", "colourful"})->Apply(Effects);

} // namespace

BENCHMARK_MAIN();
