// keyvanectl watch against emulated keyboards, in process and as the real program.
#include "TestPaths.h"
#include "keyvanectl/WatchCommand.h"
#include "CtlTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the spawned program gets the test process's current environment.
extern char** environ;

namespace keyvane::ctl::test {
namespace {

using emulator::Emulator;
using emulator::Model;
using namespace std::chrono_literals;

// An output stream that the watch's threads write while the test reads it.
class SharedOutput : public std::streambuf {
public:
    // Copies the whole buffer under the lock, so a reader never sees a write from the watch's
    // thread half appended.
    std::string Text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    // Splits a fresh snapshot on every call. getline also returns a last line that has no newline
    // yet, so a line still being written can show up in part.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Text());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Waits for a line that satisfies `match`; returns it, or an empty text on time-out.
    std::string WaitForLine(const std::function<bool(const std::string&)>& match, size_t after = 0,
                            std::chrono::milliseconds timeout = 5s)
    {
        // The do-while checks the output at least once even with a zero timeout. Each round
        // rescans from `after`, so with after = 3 the first three lines never match.
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            const auto lines = Lines();
            for (size_t i = after; i < lines.size(); ++i) {
                if (match(lines[i])) {
                    return lines[i];
                }
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }

protected:
    // No put area is ever set, so single characters arrive here and blocks arrive in xsputn, and
    // both append under the same lock. An eof argument is returned without being stored.
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) {
            std::lock_guard lock(m_mutex);
            m_text.push_back(static_cast<char>(c));
        }
        return c;
    }
    // A whole block is appended under one lock, so readers see a line written in one call all at
    // once.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::lock_guard lock(m_mutex);
        m_text.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    // mutable so that the const Text can lock it.
    mutable std::mutex m_mutex;
    std::string m_text;
};

// Parsing with exceptions off gives a non-object for text lines and half-written lines, so they
// simply fail to match. An empty usage matches any usage, e.g. event("notification") accepts both
// the 0402 and 0401 lines below.
std::function<bool(const std::string&)> event(const std::string& name, const std::string& usage = {})
{
    return [=](const std::string& line) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        return j.is_object() && j.value("event", "") == name && (usage.empty() || j.value("usage", "") == usage);
    };
}

// Runs `keyvanectl args` in a thread of the test.
class WatchRun {
public:
    // m_thread is the last member, so the lambda starts only after the streams, m_status and
    // m_done are constructed. Moving it above them would let the thread use unbuilt members. args
    // is captured by copy.
    explicit WatchRun(std::vector<std::string> args)
        : m_thread([this, args] {
              // RunKeyvanectl writes through m_outStream and m_errStream, which feed `out` and
              // `err`.
              m_status = RunKeyvanectl(args, m_outStream, m_errStream);
              // Set after m_status, so once the destructor sees true the status is final.
              m_done = true;
          })
    {}
    // After Finish has joined, the thread is no longer joinable and nothing more is done here.
    ~WatchRun()
    {
        if (m_thread.joinable()) {
            // A stop sent before the watch has set itself up is dropped by it: repeat until it ends.
            while (!m_done) {
                StopWatch();
                std::this_thread::sleep_for(50ms);
            }
            m_thread.join();
        }
    }
    SharedOutput out;
    SharedOutput err;
    // Blocks until the command returns. Call it at most once, since std::thread::join on a joined
    // thread throws.
    int Finish()
    {
        m_thread.join();
        return m_status;
    }

private:
    // Declared after `out` and `err`, so each stream is built on an already-constructed buffer.
    std::ostream m_outStream{&out};
    std::ostream m_errStream{&err};
    // Stays -1 until the command returns.
    int m_status = -1;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Sends an ignored usage until the watch prints it, so that later notifications reach a listening watch.
bool waitUntilListening(Emulator& keyboard, SharedOutput& out)
{
    for (int i = 0; i < 50; ++i) {
        keyboard.SendNotification(0x1801);
        if (!out.WaitForLine(event("notification", "1801"), 0, 100ms).empty()) {
            return true;
        }
    }
    return false;
}

TEST(WatchCommand, PrintsArrivalsRemovalsAndNotificationsUntilInterrupted)
{
    EmulatedRoot root;
    Emulator keyboard(root.Options(Model::Kx7_0C45_7672));
    keyboard.SetMacroCapacityUnits(4);
    keyboard.Plug();
    // Started after Plug, so the first arrival describes the keyboard that is already present.
    WatchRun run({"watch", "--json"});

    const auto arrival = nlohmann::json::parse(run.out.WaitForLine(event("arrival")));
    EXPECT_EQ(arrival["vendorId"], "0C45");
    EXPECT_EQ(arrival["productId"], "7672");
    EXPECT_EQ(arrival["keyCount"], 126);
    EXPECT_EQ(arrival["keyTableSize"], 378);
    EXPECT_EQ(arrival["macroCapacity"], 512);

    // The profile key is only pressed once the watch has echoed a notification. Otherwise the 0402
    // line could be missed.
    ASSERT_TRUE(waitUntilListening(keyboard, run.out));
    keyboard.PressProfileKey(1);
    const auto profile = nlohmann::json::parse(run.out.WaitForLine(event("notification", "0402")));
    EXPECT_EQ(profile["activeProfile"], 2) << "the profile the keyboard reports after the change";
    keyboard.SendNotification(0x0401);
    EXPECT_EQ(nlohmann::json::parse(run.out.WaitForLine(event("notification", "0401")))["meaning"], "lighting");

    keyboard.Unplug();
    EXPECT_FALSE(run.out.WaitForLine(event("removal")).empty());
    keyboard.Plug();
    // Counts the lines printed so far, so the wait below needs an arrival after the replug, not
    // the first one.
    const size_t arrivals = run.out.Lines().size();
    EXPECT_FALSE(run.out.WaitForLine(event("arrival"), arrivals).empty());

    ::kill(::getpid(), SIGINT);
    // The interrupt goes to this whole process. The in-process watch must turn it into a normal
    // return with kExitOk.
    EXPECT_EQ(run.Finish(), kExitOk);
    // Every line must be JSON. The counts below are the first arrival plus the replug, and the
    // single unplug.
    const auto lines = run.out.Lines();
    for (const std::string& line : lines) {
        EXPECT_TRUE(nlohmann::json::accept(line)) << "one JSON object per line: " << line;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), event("arrival")), 2);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), event("removal")), 1);
}

TEST(WatchCommand, TextLinesAndTheEndOfEnumeration)
{
    EmulatedRoot root;
    Emulator keyboard(root.Options(Model::Kx7_320F_5063));
    keyboard.Plug();
    {
        // Without --json the watch prints plain text lines.
        WatchRun run({"watch"});
        EXPECT_NE(
            run.out.WaitForLine([](const std::string& l) { return l.rfind("arrival 320F:5063: 128 keys", 0) == 0; }),
            "");
        keyboard.Unplug();
        EXPECT_EQ(run.out.WaitForLine([](const std::string& l) { return l == "removal"; }), "removal");
        // The watch has already printed, so it is set up and a single stop is enough for Finish to
        // return.
        StopWatch();
        EXPECT_EQ(run.Finish(), kExitOk);
    }

    // A HID root that exists but cannot be listed ends the watch with a device failure.
    const auto loop = root.Path() / "loop";
    // A symlink to itself exists as a name, but listing it fails with a loop error.
    std::filesystem::create_directory_symlink(loop, loop);
    setenv("KEYVANE_HID_ROOT", loop.c_str(), 1);
    WatchRun broken({"watch"});
    // No stop is sent: the failed enumeration must end the watch by itself.
    EXPECT_EQ(broken.Finish(), kExitDeviceFailure);
    EXPECT_NE(broken.err.Text().find("enumerated"), std::string::npos) << broken.err.Text();
}

// The real program, stopped by a signal as a user stops it.
TEST(WatchCommand, RealProgramEndsWithStatusZeroOnSignals)
{
    // Each signal gets its own emulated root, keyboard and child process.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EmulatedRoot root;
        Emulator keyboard(root.Options(Model::Kx7_320F_5063));
        keyboard.Plug();

        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout goes to the pipe's write end. The read end is closed in the child, so
        // only the parent reads.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const std::string program = keyvane::TestBinDir() + "/keyvanectl";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("watch"), const_cast<char*>("--json"),
                        nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);

        // Reads until the first newline or 10 s. The 100 ms poll lets the deadline be rechecked,
        // and a read of 0 or less means end of file or error.
        std::string printed;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (printed.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd fd{pipeFds[0], POLLIN, 0};
            if (::poll(&fd, 1, 100) == 1) {
                char chunk[256];
                const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
                if (n <= 0) {
                    break;
                }
                printed.append(chunk, static_cast<size_t>(n));
            }
        }
        ::kill(pid, signal);
        int status = 0;
        // Blocks until the child has ended, so its status is final.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(pipeFds[0]);
        // The first line must be an arrival, which shows the program had enumerated before the
        // signal arrived.
        EXPECT_TRUE(event("arrival")(printed.substr(0, printed.find('\n')))) << printed;
        // WIFEXITED is false when the signal's default action killed the child instead of a
        // handler ending it.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of handling it";
        EXPECT_EQ(WEXITSTATUS(status), kExitOk);
    }
}

} // namespace
} // namespace keyvane::ctl::test
