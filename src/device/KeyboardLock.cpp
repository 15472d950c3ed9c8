#include "device/KeyboardLock.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace keyvane::device {

namespace {

constexpr size_t kLargestAnswer = 4097; // a report id and the largest report the descriptor parser accepts

uint64_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

KeyboardLock::Transaction* KeyboardLock::transactionOfThisThread()
{
    const auto id = std::this_thread::get_id();
    const auto it = std::find_if(m_transactions.begin(), m_transactions.end(),
                                 [id](const Transaction& t) { return t.thread == id; });
    return it == m_transactions.end() ? nullptr : &*it;
}

bool KeyboardLock::Acquire(const Timing& timing)
{
    if (const Transaction* transaction = transactionOfThisThread(); transaction && transaction->busy) {
        return false;
    }
    const uint64_t generation = m_hid.OpenGeneration();
    if (!m_locked || m_lockedGeneration != generation) {
        switch (m_hid.LockNode(timing.lockWaitMs)) {
        case HidInterface::NodeLock::Busy:
            m_foundBusy.store(true);
            return false;
        case HidInterface::NodeLock::Closed:
            // Nothing to lock; the exchange fails on its own when it writes.
            ++m_holds;
            return true;
        case HidInterface::NodeLock::Locked:
        case HidInterface::NodeLock::Unsupported: // a file system without locks: go on unprotected
            break;
        }
        if (m_lockedGeneration != generation) {
            m_owedSince.clear(); // answers owed on an earlier open cannot arrive on this one
        }
        m_locked = true;
        m_lockedGeneration = generation;
    }
    ++m_holds;
    return true;
}

void KeyboardLock::Release(const Timing& timing)
{
    if (m_holds > 0 && --m_holds > 0) {
        return;
    }
    if (m_locked) {
        if (m_lockedGeneration == m_hid.OpenGeneration()) {
            SettleOwedAnswers(timing);
            m_hid.UnlockNode();
        }
        m_locked = false;
    }
    m_owedSince.clear();
}

bool KeyboardLock::BeginTransaction(const Timing& timing)
{
    if (Transaction* transaction = transactionOfThisThread()) {
        ++transaction->depth;
        return !transaction->busy;
    }
    const bool held = Acquire(timing);
    m_transactions.push_back({std::this_thread::get_id(), 1, !held});
    return held;
}

void KeyboardLock::EndTransaction(const Timing& timing)
{
    Transaction* transaction = transactionOfThisThread();
    if (!transaction || --transaction->depth > 0) {
        return;
    }
    const bool held = !transaction->busy;
    std::erase_if(m_transactions, [id = transaction->thread](const Transaction& t) { return t.thread == id; });
    if (held) {
        Release(timing);
    }
}

void KeyboardLock::RequestWritten()
{
    m_owedSince.push_back(nowMs());
}

void KeyboardLock::AnswersArrived(size_t count)
{
    // Answers come in the order of their requests: an answer settles the oldest request still owed one.
    m_owedSince.erase(m_owedSince.begin(),
                      m_owedSince.begin() + static_cast<std::ptrdiff_t>(std::min(count, m_owedSince.size())));
}

void KeyboardLock::SettleOwedAnswers(const Timing& timing)
{
    const uint64_t start = nowMs();
    std::array<uint8_t, kLargestAnswer> dropped{};
    while (!m_owedSince.empty()) {
        const uint64_t deadline = std::max(m_owedSince.front() + timing.answerWindowMs, start + timing.readTimeoutMs);
        const uint64_t now = nowMs();
        size_t transferred = 0;
        if (now >= deadline ||
            !m_hid.Read(dropped.data(), dropped.size(), transferred, static_cast<uint32_t>(deadline - now))) {
            // Not coming (or the keyboard is gone): a later answer would be later than any exchange waits.
            if (now < deadline && !m_hid.IsPresent()) {
                m_owedSince.clear();
                break;
            }
        }
        m_owedSince.pop_front();
    }
}

} // namespace keyvane::device
