#pragma once

#include "device/HidInterface.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

namespace keyvane::device {

// Keeps other programs off the keyboard while this one talks to it, and accounts for the answers the keyboard
// still owes.
//
// hidraw hands every input report to every open descriptor, and an answer carries nothing that names its request:
// two programs exchanging at once read each other's answers, and an answer that comes after its request was
// written again is taken for the next request. So the command interface is held (an advisory lock on the node) for
// every exchange and for the whole of a Begin … End transaction, and each write that has not had its answer yet is
// counted; before the next request, and before the keyboard is let go, what is owed is waited for and dropped.
//
// Holds are counted: the first locks the node, the last unlocks it. Within this process the device lock still
// orders the exchanges of the threads; every method here is called with the device lock held.
class KeyboardLock {
public:
    struct Timing {
        uint32_t lockWaitMs; // how long to wait for another program to let go of the keyboard
        uint32_t readTimeoutMs;
        uint32_t answerWindowMs; // how late an answer may come before it is given up: the attempts' read time-outs
    };

    explicit KeyboardLock(HidInterface& hid) : m_hid(hid) {}

    // One hold for one exchange. False when another program held the keyboard for longer than the wait, or at once
    // when this thread's open transaction found it so.
    bool Acquire(const Timing& timing);
    // Drops one hold; the last one first settles what is owed, then unlocks the node.
    void Release(const Timing& timing);

    // A hold from Begin to End for the calling thread (nested pairs count). False when the keyboard was busy: the
    // thread's exchanges then fail at once until its End, instead of each waiting again.
    bool BeginTransaction(const Timing& timing);
    void EndTransaction(const Timing& timing);

    // The request of an exchange was written once more; `count` reports taken off the interface were answers.
    void RequestWritten();
    void AnswersArrived(size_t count);
    // Waits for each owed answer (at least the read time-out, and until the answer window of its request has
    // passed) and drops it.
    void SettleOwedAnswers(const Timing& timing);
    size_t OwedAnswers() const { return m_owedSince.size(); }

    // Set once any hold found the keyboard busy; lets a caller whose result codes were folded still say why.
    bool FoundBusy() const { return m_foundBusy.load(); }

private:
    struct Transaction {
        std::thread::id thread;
        int depth = 0;
        bool busy = false;
    };
    Transaction* transactionOfThisThread();

    HidInterface& m_hid;
    int m_holds = 0;
    bool m_locked = false;
    uint64_t m_lockedGeneration = 0;
    std::deque<uint64_t> m_owedSince; // when each request still owed an answer was written, oldest first
    std::vector<Transaction> m_transactions;
    std::atomic<bool> m_foundBusy{false};
};

} // namespace keyvane::device
