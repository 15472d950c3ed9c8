/*
 * Runs a long-lived watch of the keyboard. The notification listener and the presence monitor call
 * back on their own threads, and WatchEvents turns those calls into lines through a shared
 * Printer, whose mutex keeps lines and prompts whole. The main thread only polls two descriptors:
 * a process-wide stop pipe, written by StopWatch from a signal handler or another thread, and an
 * eventfd that asks it to read the active profile. RunWatch creates the pipe before installing the
 * signal handlers, and it stops both threads before closing the eventfd they write to.
 */
#include "keyvanectl/WatchCommand.h"

#include "device/AppState.h"
#include "device/CommandProtocol.h"
#include "device/DeviceEvents.h"
#include "device/NotificationListener.h"
#include "device/PresenceMonitor.h"
#include "keyvanectl/Cli.h"
#include "keyvanectl/CtlContext.h"
#include "keyvanectl/HexText.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace keyvane::ctl {

namespace {

// The write end of a pipe that stops the watch; made once per process and kept, so that a signal arriving while
// a watch ends never writes to a descriptor that has been closed and reused.
std::atomic<int> g_stopWriteFd{-1};
int g_stopReadFd = -1;
std::once_flag g_stopPipeOnce;

// call_once runs the lambda once per process. A failed pipe2 therefore leaves the read end at -1,
// and every later watch fails to set up.
bool makeStopPipe()
{
    std::call_once(g_stopPipeOnce, [] {
        int fds[2];
        // Non-blocking ends let drain's loop stop on an empty pipe and keep a writer from blocking
        // on a full one.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_stopReadFd = fds[0];
            g_stopWriteFd.store(fds[1]);
        }
    });
    return g_stopReadFd >= 0;
}

// Reads until read returns 0 or fails, which on these non-blocking descriptors means the pipe is
// empty.
void drain(int fd)
{
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// errno is saved because the write inside StopWatch may change it under the interrupted code.
extern "C" void onStopSignal(int)
{
    const int saved = errno;
    StopWatch();
    errno = saved;
}

const char* meaningOf(uint16_t usage)
{
    switch (usage) {
    case device::kNotifyLightingChanged:
        return "lighting";
    case device::kNotifyProfileChanged:
        return "profile";
    case device::kNotifyStateCleared:
        return "state-off";
    case device::kNotifyStateSet:
        return "state-on";
    default:
        return "ignored";
    }
}

// Prints the lines of every thread of the watch, one whole line at a time.
class Printer {
public:
    Printer(bool json, std::ostream& out, std::ostream& err) : m_json(json), m_out(out), m_err(err) {}

    void Line(const nlohmann::json& event, const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        // std::endl flushes each line, so a reader on a pipe sees each event as soon as it is
        // printed.
        m_out << (m_json ? event.dump() : text) << std::endl;
    }
    void Error(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        m_err << text << std::endl;
    }
    // Exposed so that LockedPrompts can hold the same lock. The mutex is not recursive, so the
    // wrapped prompts must not print through this Printer.
    std::mutex& Mutex() { return m_mutex; }

private:
    bool m_json;
    std::mutex m_mutex;
    std::ostream& m_out;
    std::ostream& m_err;
};

// Messages for the user from the device threads, printed between whole lines.
class LockedPrompts final : public i18n::Prompts {
public:
    LockedPrompts(i18n::Prompts& prompts, Printer& printer) : m_prompts(prompts), m_printer(printer) {}
    void Show(std::string_view key, const std::vector<std::string>& args) override
    {
        std::lock_guard lock(m_printer.Mutex());
        m_prompts.Show(key, args);
    }
    bool Ask(std::string_view key, const std::vector<std::string>& args) override
    {
        // The lock is held for the whole question, so event lines from other threads wait until
        // the question is answered.
        std::lock_guard lock(m_printer.Mutex());
        return m_prompts.Ask(key, args);
    }

private:
    i18n::Prompts& m_prompts;
    Printer& m_printer;
};

// Turns the device callbacks into printed lines. PrintProfileChanges is the one method called from
// RunWatch's loop.
class WatchEvents final : public device::DeviceEvents {
public:
    WatchEvents(device::DeviceChannel& channel, device::AppState& state, Printer& printer, int wakeFd)
        : m_channel(channel), m_state(state), m_printer(printer), m_wakeFd(wakeFd)
    {}

    void ConnectionLoaded() override
    {
        const auto& hid = m_channel.CommandInterface();
        const std::string ids = Hex4(hid.Attributes().vendorId) + ":" + Hex4(hid.Attributes().productId);
        nlohmann::json event;
        event["event"] = "arrival";
        event["vendorId"] = Hex4(hid.Attributes().vendorId);
        event["productId"] = Hex4(hid.Attributes().productId);
        event["path"] = hid.Path();
        event["keyCount"] = m_channel.KeyCount();
        event["keyTableSize"] = m_channel.KeyTableSize();
        event["macroCapacity"] = m_state.Keyboard().MacroCapacity();
        m_printer.Line(event, "arrival " + ids + ": " + std::to_string(m_channel.KeyCount()) + " keys, " +
                                  std::to_string(m_channel.KeyTableSize()) + "-byte key tables, " +
                                  std::to_string(m_state.Keyboard().MacroCapacity()) + " bytes of macro memory");
    }
    void Removed() override { m_printer.Line({{"event", "removal"}}, "removal"); }
    // The watch has no window, lighting view or tray, so these calls do nothing.
    void OpenWindow() override {}
    void ReloadLighting() override {}
    void FollowProfileChange() override
    {
        // The active profile is read on the main thread, as the window's timer would: the listener thread
        // issues no device commands.
        m_profileReads.fetch_add(1);
        // An eventfd takes exactly eight bytes, and this write adds one to its counter. The result
        // is ignored because m_profileReads, not the eventfd counter, decides how many reads are
        // due.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
    void SetTrayIcon(int) override {}
    void NotificationReceived(uint16_t usage) override
    {
        if (usage == 0 || usage == device::kNotifyProfileChanged) {
            return; // release reports say nothing; a profile change is printed with the profile read
        }
        nlohmann::json event;
        event["event"] = "notification";
        event["usage"] = Hex4(usage);
        event["meaning"] = meaningOf(usage);
        m_printer.Line(event, "notification 0x" + Hex4(usage) + " " + meaningOf(usage));
    }

    // On the main thread: prints a profile change with the profile the keyboard now reports.
    void PrintProfileChanges()
    {
        // exchange(0) takes every pending request at once, and a request counted after it wakes
        // the loop again. Two profile changes before one wake give two reads and two lines.
        for (int pending = m_profileReads.exchange(0); pending > 0; --pending) {
            device::DeviceInfoBlock info{};
            const int result = device::ReadDeviceInfo(m_channel, info);
            nlohmann::json event;
            event["event"] = "notification";
            event["usage"] = Hex4(device::kNotifyProfileChanged);
            event["meaning"] = "profile";
            std::string text = "notification 0x" + Hex4(device::kNotifyProfileChanged) + " profile";
            const std::optional<int> active =
                result == device::kResultSuccess ? device::ActiveProfileOf(info) : std::nullopt;
            // A failed read still prints the notification, only without activeProfile.
            if (active) {
                event["activeProfile"] = *active + 1;
                text += " " + std::to_string(*active + 1);
            }
            m_printer.Line(event, text);
        }
    }

private:
    device::DeviceChannel& m_channel;
    device::AppState& m_state;
    Printer& m_printer;
    int m_wakeFd;
    std::atomic<int> m_profileReads{0};
};

// Installs the stop handler for SIGINT and SIGTERM for as long as it lives.
class StopSignals {
public:
    // SA_RESTART resumes system calls that the signal interrupts elsewhere in the program. The old
    // handlers are kept and restored by the destructor.
    StopSignals()
    {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopSignals()
    {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

// The poll timeout: the threads' liveness is checked at least this often even when nothing
// arrives.
constexpr int kLivenessCheckMs = 200;

} // namespace

void StopWatch()
{
    // Before the pipe exists this does nothing. A write that a full pipe refuses loses nothing,
    // since a byte is already waiting.
    const int fd = g_stopWriteFd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

int RunWatch(CtlContext& context, bool json, std::ostream& out, std::ostream& err)
{
    Printer printer(json, out, err);
    // Non-blocking, so FollowProfileChange's write never stalls the listener thread.
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!makeStopPipe() || wakeFd < 0) {
        printer.Error("keyvanectl: cannot set up the watch");
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
        return kExitDeviceFailure;
    }
    drain(g_stopReadFd); // a stop meant for an earlier watch

    // Installed only after the pipe exists, so from here on a signal always has a descriptor to
    // write to.
    StopSignals signals;
    device::AppState state;
    state.SetStartDecided(); // no window to open
    LockedPrompts prompts(context.Prompts(), printer);
    WatchEvents events(context.Channel(), state, printer, wakeFd);
    device::NotificationListener listener(state, events);
    device::PresenceMonitor monitor(context.Channel(), state, events, prompts);
    listener.Start();
    monitor.Start();

    int status = kExitOk;
    for (;;) {
        pollfd fds[2] = {{g_stopReadFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, kLivenessCheckMs);
        // A signal can interrupt poll with EINTR. The loop then polls again and sees the stop
        // byte.
        if (ready < 0 && errno != EINTR) {
            status = kExitDeviceFailure;
            break;
        }
        // The stop is checked first, so profile changes still pending when it arrives are not
        // printed.
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            drain(g_stopReadFd);
            break;
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
            events.PrintProfileChanges();
        }
        // Checked on every pass, so a stopped thread ends the watch within about kLivenessCheckMs.
        if (!monitor.IsRunning() || !listener.IsRunning()) {
            printer.Error("keyvanectl: the HID devices can no longer be enumerated");
            status = kExitDeviceFailure;
            break;
        }
    }
    // Both threads stop before wakeFd is closed, because FollowProfileChange writes to it from the
    // listener thread.
    monitor.Stop();
    listener.Stop();
    ::close(wakeFd);
    return status;
}

} // namespace keyvane::ctl
