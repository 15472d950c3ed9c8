#pragma once

// Many starting processes (the program, or the instance helper) against one runtime folder, and the check that,
// whatever they did, at most one of them is left, that it holds the instance lock with the socket and the named
// events in place, and that every other one ended normally with code 0, and soon unless it was the instance or
// was told to end.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "InstanceTestSupport.h"
#include "TestPaths.h"
#include "app/NamedEvents.h"
#include "app/RuntimeFolder.h"

namespace instance_test {

// The second "instance" the tests start: a small program over the real single-instance code.
inline QString helperProgram()
{
    return QString::fromStdString(keyvane::TestBinPath("keyvane_instance_helper"));
}

// The process holding a flock() on `path`, from /proc/locks; 0 when nobody holds it (or it is missing).
inline pid_t flockHolder(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK" || !(fields >> mode >> access >> pid >> device)) {
            continue; // another kind of lock, or a waiter ("->")
        }
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 && inode == info.st_ino &&
            ::makedev(major, minor) == info.st_dev) {
            return static_cast<pid_t>(pid);
        }
    }
    return 0;
}

inline int semaphoresWithPrefix(const std::string& prefix)
{
    return static_cast<int>(
        QDir(QStringLiteral("/dev/shm"))
            .entryList({QStringLiteral("sem.%1*").arg(QString::fromStdString(prefix))}, QDir::Files | QDir::System)
            .size());
}

// Silent connections to the instance socket, made as fast as they go on a thread of their own while it lives.
class ConnectionFlood {
public:
    explicit ConnectionFlood(std::filesystem::path socket)
        : m_thread([this, socket = std::move(socket)] {
              std::vector<keyvane::app::UniqueFd> open;
              while (!m_stop.load()) {
                  if (UniqueFd fd = connectRaw(socket)) {
                      open.push_back(std::move(fd));
                      ++m_made;
                  }
                  if (open.size() > 256) {
                      open.erase(open.begin(), open.begin() + 128);
                  }
              }
          })
    {}
    ~ConnectionFlood()
    {
        m_stop.store(true);
        m_thread.join();
    }
    int Made() const { return m_made.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_made{0};
    std::thread m_thread;
};

// The starts of one test, all in the same runtime folder and with the same named events prefix.
class InstanceRun {
public:
    struct Start {
        std::unique_ptr<QProcess> process;
        QStringList arguments;
        QElapsedTimer started;
        qint64 lifetimeMs = -1; // set when it ended
        QByteArray output;
        pid_t pid = 0;
    };

    // `program` is started with `arguments`; `environment` is the one each start gets.
    InstanceRun(QString program, QProcessEnvironment environment, std::filesystem::path folder, std::string prefix)
        : m_program(std::move(program)), m_environment(std::move(environment)), m_folder(std::move(folder)),
          m_prefix(std::move(prefix))
    {}
    InstanceRun(const InstanceRun&) = delete;
    InstanceRun& operator=(const InstanceRun&) = delete;
    ~InstanceRun()
    {
        for (auto& start : m_starts) {
            if (start->process->state() != QProcess::NotRunning) {
                ::kill(start->pid, SIGCONT);
                start->process->kill();
                start->process->waitForFinished(3000);
            }
        }
        for (int number = 1; number <= keyvane::app::NamedEvents::kCount; ++number) {
            ::sem_unlink(keyvane::app::NamedEvents::Name(m_prefix, number).c_str());
        }
    }

    std::filesystem::path LockPath() const { return m_folder / keyvane::app::RuntimeFolder::kLockFileName; }
    std::filesystem::path SocketPath() const { return m_folder / keyvane::app::RuntimeFolder::kSocketFileName; }

    // Starts one more process; returns its index.
    int Launch(const QStringList& arguments = {})
    {
        auto start = std::make_unique<Start>();
        start->arguments = arguments;
        start->process = std::make_unique<QProcess>();
        start->process->setProcessEnvironment(m_environment);
        start->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Start* raw = start.get();
        QObject::connect(raw->process.get(), &QProcess::readyReadStandardOutput, raw->process.get(),
                         [raw] { raw->output += raw->process->readAllStandardOutput(); });
        QObject::connect(raw->process.get(), &QProcess::finished, raw->process.get(), [raw] {
            raw->lifetimeMs = raw->started.elapsed();
            raw->output += raw->process->readAllStandardOutput();
        });
        start->started.start();
        start->process->start(m_program, arguments);
        start->process->waitForStarted(5000);
        start->pid = static_cast<pid_t>(start->process->processId());
        m_starts.push_back(std::move(start));
        return static_cast<int>(m_starts.size()) - 1;
    }
    void Launch(int count, const QStringList& arguments)
    {
        for (int i = 0; i < count; ++i) {
            Launch(arguments);
        }
    }

    Start& At(int index) { return *m_starts.at(static_cast<std::size_t>(index)); }
    int Count() const { return static_cast<int>(m_starts.size()); }
    // Sends a signal. A start told to end is not expected to end by itself in time, and one killed outright
    // (SIGKILL) not to end normally.
    void Signal(int index, int number)
    {
        if (number != SIGSTOP && number != SIGCONT) {
            m_signalled.insert(index);
        }
        if (number == SIGKILL) {
            m_killed.insert(index);
        }
        ::kill(At(index).pid, number);
    }

    // Waits until process `index` holds the instance lock.
    bool WaitUntilInstance(int index, int timeoutMs = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            if (noteHolder() == index) {
                return true;
            }
            QTest::qWait(10);
        }
        return false;
    }

    // The index of the start holding the lock now, or -1.
    int Holder() const
    {
        const pid_t holder = flockHolder(LockPath());
        for (std::size_t i = 0; i < m_starts.size(); ++i) {
            if (holder != 0 && m_starts[i]->pid == holder && m_starts[i]->process->state() != QProcess::NotRunning) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Waits until every start still running holds the lock (so none is waiting any more), and a while longer for
    // stragglers.
    void Settle(int timeoutMs = 20000)
    {
        QElapsedTimer waited;
        waited.start();
        const auto settled = [this] {
            const int holder = noteHolder();
            for (int i = 0; i < Count(); ++i) {
                if (At(i).process->state() != QProcess::NotRunning && i != holder) {
                    return false;
                }
            }
            return true;
        };
        while (waited.elapsed() < timeoutMs && !settled()) {
            QTest::qWait(20);
        }
        QTest::qWait(300);
        noteHolder();
    }

    // The outcome every mix must reach. `maxLifetimeMs` bounds how long a start that handed over may take.
    void VerifyOneInstanceAtMost(qint64 maxLifetimeMs = 8000)
    {
        std::vector<int> running;
        for (int i = 0; i < Count(); ++i) {
            const Start& start = At(i);
            if (start.process->state() != QProcess::NotRunning) {
                running.push_back(i);
                continue;
            }
            const QByteArray what = describe(i);
            if (m_killed.contains(i)) {
                continue; // no say in how it ended
            }
            QVERIFY2(start.process->exitStatus() == QProcess::NormalExit, what.constData());
            QVERIFY2(start.process->exitCode() == 0, what.constData());
            if (!m_everHeld.contains(i) && !m_signalled.contains(i)) {
                QVERIFY2(start.lifetimeMs <= maxLifetimeMs, what.constData());
            }
        }
        QByteArray all;
        for (int i = 0; i < Count(); ++i) {
            all += describe(i) + "\n";
        }
        QVERIFY2(running.size() <= 1, all.constData());
        if (running.empty()) {
            QVERIFY2(Holder() == -1, all.constData());
            QVERIFY2(!std::filesystem::exists(SocketPath()), all.constData());
            QCOMPARE(semaphoresWithPrefix(m_prefix), 0);
            return;
        }
        QVERIFY2(Holder() == running.front(), all.constData());
        QVERIFY2(std::filesystem::exists(SocketPath()), all.constData());
        QCOMPARE(semaphoresWithPrefix(m_prefix), keyvane::app::NamedEvents::kCount);
    }

    // Ends whatever instance is left with SIGTERM and checks that it leaves nothing behind.
    void EndAndVerifyNothingLeft()
    {
        for (int i = 0; i < Count(); ++i) {
            Start& start = At(i);
            if (start.process->state() != QProcess::NotRunning) {
                ::kill(start.pid, SIGTERM);
                // A bound against hangs: under the thread sanitizer on a loaded machine a start that has just taken
                // the lock can need well over ten seconds to reach its event loop and end.
                QVERIFY(start.process->waitForFinished(30000));
                QCOMPARE(start.process->exitStatus(), QProcess::NormalExit);
                QCOMPARE(start.process->exitCode(), 0);
            }
        }
        QVERIFY(!std::filesystem::exists(LockPath()));
        QVERIFY(!std::filesystem::exists(SocketPath()));
        QCOMPARE(semaphoresWithPrefix(m_prefix), 0);
    }

    QByteArray describe(int index)
    {
        const Start& start = At(index);
        return QStringLiteral("#%1 pid %2 [%3] %4 exit %5/%6 after %7 ms: %8")
            .arg(index)
            .arg(start.pid)
            .arg(start.arguments.join(' '))
            .arg(start.process->state() == QProcess::NotRunning ? "ended" : "running")
            .arg(start.process->exitStatus() == QProcess::NormalExit ? "normal" : "crash")
            .arg(start.process->exitCode())
            .arg(start.lifetimeMs)
            .arg(QString::fromUtf8(start.output.simplified()))
            .toUtf8();
    }

private:
    int noteHolder()
    {
        const int holder = Holder();
        if (holder >= 0) {
            m_everHeld.insert(holder);
        }
        return holder;
    }

    QString m_program;
    QProcessEnvironment m_environment;
    std::filesystem::path m_folder;
    std::string m_prefix;
    std::vector<std::unique_ptr<Start>> m_starts;
    std::set<int> m_everHeld;
    std::set<int> m_signalled;
    std::set<int> m_killed;
};

} // namespace instance_test
