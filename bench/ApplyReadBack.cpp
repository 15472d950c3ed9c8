// Apply and read-back against the emulated keyboard, with a macro library that fills the largest macro area
// (32 640 bytes, some 590 exchanges), and the profile file with 100 macros. The emulator runs on its own thread in
// this process, so the calling thread's CPU time is the program's own share: building the images, the protocol
// work per exchange, and writing and reading the profile file. Compare host_us/exchange with the 2 ms that one
// exchange may take on the wire.
#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "device/KeyboardFinder.h"
#include "emulator/Emulator.h"
#include "i18n/Prompts.h"
#include "i18n/TextSource.h"
#include "transfer/ApplyCommand.h"
#include "model/DeviceImageContext.h"
#include "device/KeyboardDefaults.h"
#include "transfer/KeyboardReadBack.h"
#include "model/MacroArea.h"
#include "model/WorkingConfig.h"
#include "storage/AtomicFile.h"
#include "transfer/ProfileFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace keyvane;

double threadCpuSeconds()
{
    // Reads the CPU time of the calling thread only, so work done on the emulator's own thread is
    // left out; seconds and nanoseconds are joined into one double.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Prompts that show nothing and answer every question with no, so no step of apply or read-back
// waits on a person.
class SilentPrompts : public i18n::Prompts {
public:
    void Show(std::string_view, const std::vector<std::string>&) override {}
    bool Ask(std::string_view, const std::vector<std::string>&) override { return false; }
};

// Returns "Macro" for every section and key, whatever is asked.
class PrefixText : public i18n::TextSource {
public:
    std::string Lookup(i18n::TextSection, std::string_view) const override { return "Macro"; }
};

// Eight unnamed macros of 1018 steps: 16 + 8 x 2 + 8 x (4 + 4 x 1018) = 32 640 bytes.
std::vector<model::MacroRecord> fullCapacityLibrary()
{
    std::vector<model::MacroRecord> library;
    for (std::uint16_t id = 1; id <= 8; ++id) {
        // Each record starts from NewMacroRecord with an empty name and ids 1 to 8; fresh and the
        // step count are then set by hand before the steps are filled.
        model::MacroRecord macro = model::NewMacroRecord(u"", id);
        macro.fresh = 0;
        macro.actionCount = 1018;
        // Steps cycle through delays 0 to 490 in tens, codes 0x10 to 0x1B and a third field
        // alternating 0 and 1; step 13, for example, is {130, 0x11, 1}.
        for (std::size_t s = 0; s < macro.actionCount; ++s)
            macro.actions[s] = {static_cast<std::uint32_t>(10 * (s % 50)), static_cast<std::uint16_t>(0x10 + s % 12),
                                static_cast<std::uint16_t>(s % 2)};
        library.push_back(macro);
    }
    return library;
}

// 100 macros of 40 steps with names.
std::vector<model::MacroRecord> hundredMacros()
{
    std::vector<model::MacroRecord> library;
    // All 100 records share one name and differ only in id; each gets 40 steps of {10, 0x1E, s %
    // 2}, so the third field alternates 0 and 1.
    for (std::uint16_t id = 1; id <= 100; ++id) {
        model::MacroRecord macro = model::NewMacroRecord(u"Benchmark macro", id);
        macro.fresh = 0;
        macro.actionCount = 40;
        for (std::size_t s = 0; s < macro.actionCount; ++s)
            macro.actions[s] = {10, 0x1E, static_cast<std::uint16_t>(s % 2)};
        library.push_back(macro);
    }
    return library;
}

// Members are destroyed in reverse order, so context goes first, before the config, link,
// defaults, prompts and texts it was built from, and link is declared before config, so it
// outlives the config that holds its raw pointer.
struct Fixture {
    std::filesystem::path root;
    std::unique_ptr<emulator::Emulator> keyboard;
    device::DeviceChannel channel;
    std::unique_ptr<device::ChannelCommandLink> link;
    SilentPrompts prompts;
    PrefixText texts;
    device::KeyboardDefaults defaults;
    model::WorkingConfig config;
    std::unique_ptr<model::DeviceImageContext> context;

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
        // mkdtemp replaces the X's of pattern in place and creates the folder; the changed pattern
        // becomes the root.
        root = mkdtemp(pattern.data());
        std::filesystem::create_directories(root / "hid");
        // KEYVANE_HID_ROOT names the same folder that is given to the emulator as its root.
        setenv("KEYVANE_HID_ROOT", (root / "hid").c_str(), 1);
        emulator::EmulatorOptions options;
        options.root = root / "hid";
        keyboard = std::make_unique<emulator::Emulator>(options);
        // The keyboard is plugged before ConnectFirstKeyboard runs; a failed connect, defaults
        // read or profile write aborts the whole benchmark run.
        keyboard->Plug();
        if (!device::ConnectFirstKeyboard(channel))
            std::abort();
        link = std::make_unique<device::ChannelCommandLink>(channel);
        // The config gets the link before InstallEmptyConfig and before the context is built
        // around it.
        config.SetCommandLink(link.get());
        config.InstallEmptyConfig();
        if (!device::ReadKeyboardDefaults(*link, defaults, prompts))
            std::abort();
        // The profile file lives at root/$Profile0; the two trailing members are
        // value-initialised.
        context = std::make_unique<model::DeviceImageContext>(
            model::DeviceImageContext{config, *link, defaults, prompts, texts, root / "$Profile0", {}, {}});
        // A one-byte file holding zero is written before any benchmark runs, so the profile file
        // already exists at the first apply or load.
        if (!storage::WriteFileAtomically(context->profileFile, std::vector<std::uint8_t>{0}))
            std::abort();
    }
    // Teardown closes the command interface, then destroys the emulator, then removes the folder
    // and everything in it.
    ~Fixture()
    {
        channel.CommandInterface().Close();
        keyboard.reset();
        std::filesystem::remove_all(root);
    }
};

void report(benchmark::State& state, double cpuSeconds, std::size_t exchangesPerRun)
{
    // Counters are per run: thread CPU in ms divided by iterations, and host µs per exchange = CPU
    // / (runs × exchanges); for example, 3 runs using 0.06 s for 590 exchanges give 20 ms a run
    // and about 33.9 µs an exchange.
    const double runs = static_cast<double>(state.iterations());
    state.counters["thread_cpu_ms"] = cpuSeconds * 1e3 / runs;
    state.counters["exchanges"] = static_cast<double>(exchangesPerRun);
    // The per-exchange counter is skipped when exchangesPerRun is 0, as in the profile-file
    // benchmark, which avoids a division by zero.
    if (exchangesPerRun > 0)
        state.counters["host_us/exchange"] = cpuSeconds * 1e6 / (runs * static_cast<double>(exchangesPerRun));
}

// Apply of the current profile with a full macro area: save to the profile file, snapshot, build, ~592 exchanges.
void BM_ApplyFullMacroArea(benchmark::State& state)
{
    Fixture fixture;
    // The library is installed once; each iteration then marks the config changed, so every apply
    // starts from a changed config.
    fixture.config.InstallMacros(fullCapacityLibrary());
    std::size_t exchanges = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The request log is cleared with timing paused, so the count read afterwards holds only
        // this apply's exchanges.
        fixture.keyboard->ClearRequestLog();
        fixture.config.MarkChanged();
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        // Thread CPU brackets ApplyChanges alone, separately from the wall time that UseRealTime
        // makes the reported time.
        const bool applied = transfer::ApplyChanges(*fixture.context);
        cpu += threadCpuSeconds() - start;
        if (!applied) {
            state.SkipWithError("Apply failed");
            break;
        }
        state.PauseTiming();
        // exchanges keeps the count from the last successful iteration; after a failure on the
        // first one it stays 0.
        exchanges = fixture.keyboard->RequestLog().size();
        state.ResumeTiming();
    }
    report(state, cpu, exchanges);
}
BENCHMARK(BM_ApplyFullMacroArea)->UseRealTime()->Unit(benchmark::kMillisecond);

// Read-back at connection with the same area on the keyboard: three key tables, the area, the profile file and
// the new working configuration.
void BM_ReadBackFullMacroArea(benchmark::State& state)
{
    Fixture fixture;
    // The area is built from the same library the apply benchmark installs and must be exactly 32
    // 640 bytes before it is placed on the emulated keyboard, so every iteration reads back the
    // same area.
    const auto area = model::BuildMacroArea(fullCapacityLibrary(), true);
    if (!area || area->size() != 32640)
        std::abort();
    fixture.keyboard->SetMacroArea(*area);
    std::size_t exchanges = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.keyboard->ClearRequestLog();
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        const bool loaded = transfer::LoadFromKeyboard(*fixture.context, false);
        cpu += threadCpuSeconds() - start;
        // Success needs both a true result and eight macros in the config, the count
        // fullCapacityLibrary makes.
        if (!loaded || fixture.config.MacroCount() != 8) {
            state.SkipWithError("read-back failed");
            break;
        }
        state.PauseTiming();
        exchanges = fixture.keyboard->RequestLog().size();
        state.ResumeTiming();
    }
    report(state, cpu, exchanges);
}
BENCHMARK(BM_ReadBackFullMacroArea)->UseRealTime()->Unit(benchmark::kMillisecond);

// Saving and loading a profile file with 100 macros (3.3 MB).
void BM_ProfileFileHundredMacros(benchmark::State& state)
{
    // No fixture or emulator is used here, only a private folder and two configs, so all of the
    // measured time is file work on this thread.
    std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    const std::filesystem::path file = folder / "$Profile0";
    model::WorkingConfig config;
    config.InstallEmptyConfig();
    config.InstallMacros(hundredMacros());
    model::WorkingConfig loaded;
    double cpu = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        bool ok = transfer::WriteProfileFile(config, file, true);
        {
            // Under loaded's model lock, its texts, macros and block are released before each
            // load, so every iteration loads into a config emptied the same way.
            std::lock_guard lock(loaded.ModelLock());
            loaded.ReleaseTexts();
            loaded.ReleaseMacros();
            loaded.ReleaseBlock();
            // The load runs only if the write succeeded; ok carries both results into the check
            // below.
            ok = ok && transfer::LoadProfileFile(loaded, file);
        }
        cpu += threadCpuSeconds() - start;
        if (!ok || loaded.MacroCount() != 100) {
            state.SkipWithError("profile file round trip failed");
            break;
        }
    }
    // With 0 exchanges, report leaves out the per-exchange counter.
    report(state, cpu, 0);
    // The folder is also removed after a skip, because the break leaves the loop and still reaches
    // this line.
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProfileFileHundredMacros)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
