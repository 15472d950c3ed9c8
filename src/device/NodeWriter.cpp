/*
 * Runs blocking writes on a detached worker thread. The thread shares a State with the NodeWriter
 * through a shared_ptr, so the state outlives the writer while a write is stuck. Write hands one
 * job to the thread under the mutex: a duplicate of the descriptor and a copy of the report. It
 * then polls an eventfd, which the thread counts up after each job, together with an optional
 * cancel descriptor, until the started and finished counters match or the time-out passes. A job
 * abandoned by time-out or cancel keeps running, and the next Write waits for it first within its
 * own time-out.
 */
#include "device/NodeWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace keyvane::device {

namespace {
uint64_t nowMs()
{
    using namespace std::chrono;
    // A steady clock, so the time-outs are unaffected by changes to the wall clock.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

struct NodeWriter::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool threadStarted = false;
    // The job: given by Write, taken by the thread.
    bool queued = false;
    HidSystem* system = nullptr;
    int fd = -1; // a duplicate, closed by the thread once its write returned
    std::vector<uint8_t> report;
    // Completion of the job last taken.
    bool busy = false;
    // Equal counters mean no job is pending or running; for example, 3 started and 2 finished
    // means the third write is still in the kernel.
    uint64_t started = 0;  // jobs given
    uint64_t finished = 0; // jobs done
    ssize_t written = -1;
    int error = 0;
    int doneFd = -1; // an eventfd counted up by every finished job

    // This runs when the last owner, either the writer or the thread, drops the state.
    ~State()
    {
        if (doneFd >= 0) {
            ::close(doneFd);
        }
    }

    // The state is taken by value, so the thread keeps it alive after the NodeWriter is destroyed.
    static void Run(std::shared_ptr<State> state)
    {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] { return state->stop || state->queued; });
            // A queued job is served even when stop is also set; stop alone ends the thread.
            if (!state->queued) {
                return;
            }
            state->queued = false;
            state->busy = true;
            HidSystem* system = state->system;
            const int fd = state->fd;
            // The job is copied out under the lock and the lock is then dropped, so Write's
            // polling and a stop are not held up during the write.
            std::vector<uint8_t> report = std::move(state->report);
            lock.unlock();
            ssize_t n = -1;
            int error = 0;
            // The write is retried only on EINTR; any count, including a short one, or any other
            // error ends the loop.
            for (;;) {
                n = system->Write(fd, report.data(), report.size());
                error = n < 0 ? errno : 0;
                if (n >= 0 || error != EINTR) {
                    break;
                }
            }
            system->Close(fd);
            lock.lock();
            state->busy = false;
            state->written = n;
            state->error = error;
            ++state->finished;
            const uint64_t one = 1;
            // The increment makes doneFd readable, which wakes the poll in waitDone.
            [[maybe_unused]] const ssize_t signalled = ::write(state->doneFd, &one, sizeof one);
            if (state->stop) {
                return;
            }
        }
    }
};

NodeWriter::NodeWriter() : m_state(std::make_shared<State>())
{
    // If the eventfd cannot be created, doneFd stays -1 and every Write fails at once.
    m_state->doneFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

NodeWriter::~NodeWriter()
{
    std::unique_lock lock(m_state->mutex);
    m_state->stop = true;
    m_state->wake.notify_all();
    // The thread holds the state; it is left to finish a blocked write and end by itself.
}

NodeWriter::Result NodeWriter::Write(HidSystem& system, int fd, std::span<const uint8_t> report, uint32_t timeoutMs,
                                     int cancelFd, size_t& transferred)
{
    transferred = 0;
    State& state = *m_state;
    if (state.doneFd < 0 || report.empty()) {
        return Result::Failed;
    }
    const uint64_t start = nowMs();
    // Waits until every job given so far is done; false on time-out or cancel.
    auto waitDone = [&](Result& why) {
        for (;;) {
            {
                std::lock_guard lock(state.mutex);
                if (state.finished == state.started) {
                    return true;
                }
            }
            const uint64_t elapsed = nowMs() - start;
            if (elapsed >= timeoutMs) {
                why = Result::TimedOut;
                return false;
            }
            // The cancel descriptor is polled only when it is non-negative.
            pollfd fds[2] = {{state.doneFd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
            // Elapsed time counts from the start of Write, so both waits share one budget: with
            // timeoutMs 500 and 120 ms elapsed, this poll waits at most 380 ms.
            const int n = ::poll(fds, cancelFd >= 0 ? 2 : 1,
                                 static_cast<int>(std::min<uint64_t>(timeoutMs - elapsed, INT32_MAX)));
            if (n < 0 && errno != EINTR) {
                why = Result::Failed;
                return false;
            }
            // Cancel is checked before completion, so a wait where both descriptors are readable
            // returns Cancelled.
            if (n > 0 && (fds[1].revents & POLLIN)) {
                why = Result::Cancelled;
                return false;
            }
            if (n > 0 && (fds[0].revents & POLLIN)) {
                uint64_t drained = 0;
                // Reading resets the eventfd counter, so the next poll blocks until another job
                // finishes.
                [[maybe_unused]] const ssize_t r = ::read(state.doneFd, &drained, sizeof drained);
            }
        }
    };
    Result why = Result::Failed;
    if (!waitDone(why)) {
        return why; // an earlier write is still blocked in the kernel
    }
    // The thread writes on a duplicate, so its write keeps a valid descriptor even if the caller
    // closes `fd`.
    const int copy = system.Dup(fd);
    if (copy < 0) {
        return Result::Failed;
    }
    {
        std::lock_guard lock(state.mutex);
        // The thread is started on the first job. If that fails, the duplicate is closed and
        // threadStarted stays false, so the next Write tries again.
        if (!state.threadStarted) {
            try {
                std::thread(State::Run, m_state).detach();
            } catch (const std::system_error&) {
                system.Close(copy);
                return Result::Failed;
            }
            state.threadStarted = true;
        }
        state.system = &system;
        state.fd = copy;
        state.report.assign(report.begin(), report.end());
        state.queued = true;
        // Counting the job here makes the second wait last until this job is finished.
        ++state.started;
        state.wake.notify_all();
    }
    if (!waitDone(why)) {
        return why;
    }
    std::lock_guard lock(state.mutex);
    if (state.written < 0) {
        // The worker's errno is handed back to the caller.
        errno = state.error;
        return Result::Failed;
    }
    transferred = static_cast<size_t>(state.written);
    // A short write returns Failed, but `transferred` still reports how many bytes went out.
    return transferred == report.size() ? Result::Written : Result::Failed;
}

} // namespace keyvane::device
