/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal through a process-wide socket pair and flag,
 * both set up once by Install. The handler sets the flag and writes the signal number into one
 * end. A QSocketNotifier on the other end drains it on the event loop and emits Terminated. The
 * destructor puts the default actions back before it closes the pair.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace keyvane::app {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pair[2] = {-1, -1};
std::atomic<bool> g_received{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written in a signal handler");

extern "C" void onTerminationSignal(int number)
{
    // Only async-signal-safe calls here; a full pipe already carries a pending wake-up.
    const int savedErrno = errno;
    g_received.store(true);
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool TerminationSignals::Install()
{
    if (g_pair[0] >= 0) {
        return true;
    }
    // Non-blocking, so that when the buffer is full the handler's write fails instead of hanging,
    // and the drain loop stops once the pipe is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0) {
        g_pair[0] = g_pair[1] = -1;
        return false;
    }
    g_received.store(false);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps slow system calls from failing with EINTR when one of these signals
    // arrives.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    return true;
}

bool TerminationSignals::Received()
{
    return g_received.load();
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (!Install()) {
        return;
    }
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char buffer[16];
        while (::read(g_pair[1], buffer, sizeof buffer) > 0) {
        }
        emit Terminated();
    });
}

TerminationSignals::~TerminationSignals()
{
    // The default actions go back first, so that no handler can write into a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    delete m_notifier;
    m_notifier = nullptr;
    for (int& fd : g_pair) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    g_received.store(false);
}

} // namespace keyvane::app
