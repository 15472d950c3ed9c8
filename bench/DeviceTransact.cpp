// Round trips of the command protocol against the emulated keyboard. The emulator runs in this process on its
// own thread, so the calling thread's CPU time is the program's own cost per exchange (building, checksum,
// locking, draining, writing, waiting set-up, reading), apart from the emulator's.
#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "device/KeyboardFinder.h"
#include "emulator/Emulator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace keyvane;

double threadCpuSeconds()
{
    // Only the calling thread's CPU time is counted, so the emulator thread's share stays out.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The emulator's root is the temporary folder itself, and KEYVANE_HID_ROOT points at it; a failed
// connect aborts the run.
struct Fixture {
    std::filesystem::path root;
    std::unique_ptr<emulator::Emulator> keyboard;
    device::DeviceChannel channel;

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        setenv("KEYVANE_HID_ROOT", root.c_str(), 1);
        emulator::EmulatorOptions options;
        options.root = root;
        keyboard = std::make_unique<emulator::Emulator>(options);
        keyboard->Plug();
        if (!device::ConnectFirstKeyboard(channel)) {
            std::abort();
        }
    }
    ~Fixture()
    {
        // The command interface is closed before the emulator is destroyed and the folder removed.
        channel.CommandInterface().Close();
        keyboard.reset();
        std::filesystem::remove_all(root);
    }
};

void reportPerExchange(benchmark::State& state, double cpuSeconds, int64_t exchanges)
{
    // exchanges/s is a rate counter, so the library divides it by the run's time, which is real
    // time here; host_us/exchange divides CPU by the same count.
    state.counters["exchanges/s"] = benchmark::Counter(static_cast<double>(exchanges), benchmark::Counter::kIsRate);
    state.counters["host_us/exchange"] = cpuSeconds * 1e6 / static_cast<double>(exchanges);
}

void BM_ReadDeviceInfo(benchmark::State& state)
{
    Fixture fixture;
    device::DeviceInfoBlock block{};
    int64_t exchanges = 0;
    // The CPU window spans the whole loop, the benchmark library's own loop overhead included.
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        if (device::ReadDeviceInfo(fixture.channel, block) != device::kResultSuccess) {
            state.SkipWithError("exchange failed");
            break;
        }
        ++exchanges;
    }
    reportPerExchange(state, threadCpuSeconds() - start, exchanges);
}
BENCHMARK(BM_ReadDeviceInfo)->UseRealTime();

// 32 640 bytes (the largest macro area) are 583 chunks of 56 bytes.
void BM_WriteMacroArea32K(benchmark::State& state)
{
    Fixture fixture;
    std::vector<uint8_t> area(32640);
    for (size_t i = 0; i < area.size(); ++i) {
        // i * 7 wraps modulo 256, giving a repeating byte pattern rather than a uniform area.
        area[i] = static_cast<uint8_t>(i * 7);
    }
    // Division rounding up counts a partial last chunk as an exchange: 582 full chunks take 32 592
    // bytes and the last one holds 48.
    const int64_t chunks = static_cast<int64_t>((area.size() + 55) / 56);
    int64_t exchanges = 0;
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        if (device::WriteMacroArea(fixture.channel, area) != device::kResultSuccess) {
            state.SkipWithError("write failed");
            break;
        }
        // Exchanges are counted from the chunk count, not from the emulator's request log.
        exchanges += chunks;
    }
    reportPerExchange(state, threadCpuSeconds() - start, exchanges);
}
BENCHMARK(BM_WriteMacroArea32K)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
