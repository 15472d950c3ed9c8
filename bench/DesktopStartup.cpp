// Desktop program figures: time from process start to the initialised hidden window, CPU while hidden in the
// tray, and proportional set size with the skins loaded.
//
//   bench_DesktopStartup [--idle-seconds N]     (default 5; the goal is stated for 60)
//
// The parent plugs an emulated keyboard into a private HID root and starts itself as a child that runs the
// program's Application with /Start; the child reports once its window is initialised, then idles in the tray
// while the parent reads its CPU time and memory from /proc.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TerminationSignals.h"
#include "emulator/Emulator.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared for posix_spawn, so the child gets the environment variables that main sets below.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int runChild(int argc, char** argv)
{
    // The child times QApplication construction apart from Application::Start and prints both on
    // one "ready" line, which the parent reads through the pipe.
    const Clock::time_point entered = Clock::now();
    QApplication qtApplication(argc, argv);
    // Keeps the event loop running with no window shown, as the program sits hidden in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    const Clock::time_point qtReady = Clock::now();
    keyvane::app::Application application({QStringLiteral("/Start")});
    if (!application.Start()) {
        return 1;
    }
    // One pass over pending events runs before the clock stops, so work queued during start is
    // counted.
    QApplication::processEvents();
    const Clock::time_point started = Clock::now();
    std::printf("ready %.1f %.1f\n", std::chrono::duration<double, std::milli>(qtReady - entered).count(),
                std::chrono::duration<double, std::milli>(started - qtReady).count());
    // stdout is a pipe here and so block-buffered by the C library; without the flush the parent's
    // read would wait for more output or for exit.
    std::fflush(stdout);
    application.Window()->LoadPictures(); // the figures below are with the skin loaded
    // The Terminated signal is connected to Application::Exit; the parent's clean-exit line reads
    // the status that exec's return value becomes.
    keyvane::app::TerminationSignals termination;
    QObject::connect(&termination, &keyvane::app::TerminationSignals::Terminated, &application,
                     &keyvane::app::Application::Exit);
    return QApplication::exec();
}

// utime + stime of a process, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in field 2 may hold spaces or parentheses, so parsing starts after the last
    // ')'; the text after ") " begins with field 3. If there is no ')' the result is 0.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // index starts at 3 to match that first field, so the twelfth token read is field 14 (utime)
    // and the thirteenth is field 15 (stime), both in clock ticks.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoull(field);
        } else if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // Ticks are turned into seconds by dividing by _SC_CLK_TCK.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long pssKilobytes(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("Pss:", 0) == 0) {
            // strtol skips the spaces after "Pss:" and stops at " kB"; -1 comes back when no such
            // line is read, for instance when the file cannot be opened.
            return std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // One binary serves as both parent and child; "--child" as the first argument selects the
    // child side.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv);
    }
    int idleSeconds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--idle-seconds") == 0) {
            // Arguments are scanned for the flag followed by a value; a value below 1 or not a
            // number gives 1, since atoi returns 0 for text.
            idleSeconds = std::max(1, std::atoi(argv[i + 1]));
        }
    }

    char pattern[] = "/tmp/kv-bench-desktop-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::filesystem::path root = pattern;
    // Home, data, config and runtime folders under the private root keep the child's files away
    // from the real user's; run gets owner-only access (0700), as XDG_RUNTIME_DIR requires.
    for (const char* folder : {"home", "data", "config", "run", "hid"}) {
        std::filesystem::create_directories(root / folder);
    }
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("KEYVANE_HID_ROOT", (root / "hid").c_str(), 1);
    ::setenv("KEYVANE_DATA_DIR", KEYVANE_BIN_DIR, 1);
    // The offscreen platform is set only when the caller has not chosen one.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    keyvane::emulator::EmulatorOptions options;
    options.root = root / "hid";
    keyvane::emulator::Emulator keyboard(options);
    // The emulator lives in the parent and is plugged before the child starts, in the folder
    // KEYVANE_HID_ROOT names.
    keyboard.Plug();

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and its copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char childFlag[] = "--child";
    char* childArgv[] = {argv[0], childFlag, nullptr};
    pid_t child = 0;
    const Clock::time_point start = Clock::now();
    // /proc/self/exe starts this same executable, whatever argv[0] holds; the start time is taken
    // just before the spawn.
    if (posix_spawn(&child, "/proc/self/exe", &actions, nullptr, childArgv, environ) != 0) {
        return 1;
    }
    ::close(pipeFds[1]);
    char buffer[64] = {};
    // The read blocks until the child writes or closes the pipe; got <= 0 means the child ended
    // without writing. One byte stays free, so the buffer remains terminated.
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (got <= 0 || std::strncmp(buffer, "ready", 5) != 0) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }

    std::this_thread::sleep_for(std::chrono::seconds(1)); // let the keyboard's arrival settle
    // CPU is the difference of two readings around the idle sleep, so start-up cost is excluded;
    // the share is cpu / wall, for example 0.025 s over 5.0 s is 0.5 %.
    const double cpuBefore = cpuSeconds(child);
    const Clock::time_point idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double cpu = cpuSeconds(child) - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
    // PSS is read while the child is still running, before SIGTERM.
    const long pss = pssKilobytes(child);

    ::kill(child, SIGTERM);
    // waitpid reaps the child, so status holds its exit for the clean-exit line.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);

    double qtMs = 0;
    double applicationMs = 0;
    // Parsing starts after the five letters of "ready".
    std::sscanf(buffer + 5, "%lf %lf", &qtMs, &applicationMs);
    std::printf("start to initialised hidden window: %.1f ms (goal <= 300 ms)\n", startMs);
    std::printf("  of which Qt set-up %.1f ms, program start sequence %.1f ms; the rest is loading and linking\n",
                qtMs, applicationMs);
    std::printf("CPU while hidden in the tray over %.0f s: %.3f %% of one core (goal <= 0.5 %%)\n", wall,
                100.0 * cpu / wall);
    std::printf("proportional set size with skins loaded: %.1f MB (goal <= 40 MB)\n", pss / 1024.0);
    std::printf("clean exit on SIGTERM: %s\n", WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "yes" : "no");
    return 0;
}
