/*
 * Tests the single-instance rule. Whoever holds an exclusive flock on the lock file in the runtime
 * folder is the instance. Later starts send their request to it through the socket in that folder.
 * A start that cannot reach a holder gives up instead of becoming a second instance. Tests drive
 * SingleInstance in this process against helper processes, or against a lock and socket faked
 * here, all sharing this test's runtime folder and event prefix. Further tests check how
 * RuntimeFolder picks and prepares the folder, and how a running instance keeps its claim when the
 * session removes its files.
 */
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InstanceRun.h"
#include "InstanceTestSupport.h"
#include "app/InstanceServer.h"
#include "app/NamedEvents.h"
#include "app/PeerCredentials.h"
#include "app/RuntimeFolder.h"
#include "app/SingleInstance.h"

using namespace keyvane::app;
using namespace instance_test;
using namespace std::chrono_literals;
using Outcome = SingleInstance::Outcome;

using Mix = std::function<void(InstanceRun&)>;
// What the session does to a runtime folder (given) under a running instance.
using Removal = std::function<void(const std::filesystem::path&, const std::string& eventPrefix)>;
// Registered so these types can be columns of data-driven tests and be read back with QFETCH.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Mix)
Q_DECLARE_METATYPE(Removal)

namespace {

// lstat reports a symbolic link as itself, not its target. The mask keeps the permission, setuid,
// setgid and sticky bits, and nullopt means lstat failed, as for a missing path.
std::optional<mode_t> modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mode & 07777;
}

// Returns 0 when lstat fails. Comparing inodes tells a file replaced under the same name apart
// from the one that was there.
ino_t inodeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Holds the instance lock the way a running instance does, without anything listening.
UniqueFd holdLock(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    // perms::owner_all replaces the folder's whole mode, so it ends up 0700 whatever the umask.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    UniqueFd fd(::open((folder / RuntimeFolder::kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // LOCK_NB makes the call fail at once if the lock is held elsewhere. An empty descriptor is
    // then returned, and the caller's QVERIFY fails.
    if (fd && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return {};
    }
    return fd;
}

// A socket file left behind by a process that is gone: connecting to it is refused.
void leaveDeadSocket(const std::filesystem::path& path)
{
    // The listening descriptor is not kept past this function, so only the socket file remains.
    UniqueFd fd = ListenOnInstanceSocket(path);
    QVERIFY(fd);
}

// Sets an environment variable, or unsets it for a null value, for the scope's lifetime. At
// destruction it restores the earlier state, and m_wasSet tells a variable that was unset apart
// from one that was empty.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const QByteArray& value) : m_name(name), m_previous(qgetenv(name))
    {
        m_wasSet = qEnvironmentVariableIsSet(name);
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~EnvironmentScope()
    {
        if (m_wasSet) {
            qputenv(m_name, m_previous);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the scope, as string literals do.
    const char* m_name;
    QByteArray m_previous;
    bool m_wasSet = false;
};

// umask returns the mask it replaces, which the destructor puts back. The mask is process-wide, so
// it applies to files any thread makes meanwhile.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Unlinks every number from 1 to kCount under the prefix. For a name already gone, sem_unlink
// fails and the failure is ignored.
void removeEvents(const std::string& prefix)
{
    for (int number = 1; number <= NamedEvents::kCount; ++number) {
        ::sem_unlink(NamedEvents::Name(prefix, number).c_str());
    }
}

// As `rm -r`: the instance may make files again while it runs, which leaves the folder not empty; then again.
const Removal kRemoveFolder = [](const std::filesystem::path& folder, const std::string&) {
    // remove_all reports through error instead of throwing. If the instance makes files again
    // between listing and removing, the pass fails and is repeated, up to 100 times.
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::remove_all(folder, error);
        if (!error) {
            return;
        }
    }
    // QFAIL returns only from this lambda, so callers check QTest::currentTestFailed afterwards.
    QFAIL(("cannot remove " + folder.string()).c_str());
};
const Removal kRemoveLockFile = [](const std::filesystem::path& folder, const std::string&) {
    // Only the name goes. The instance's open descriptor, and its flock on the file that now has
    // no name, stay as they were.
    std::filesystem::remove(folder / RuntimeFolder::kLockFileName);
};

// Waits until start `index` is the instance with everything in place (it has said so): the lock file it holds,
// the socket and every named event.
bool waitUntilComplete(InstanceRun& run, int index, const std::string& prefix, int timeoutMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms because the conditions are files and semaphores outside Qt, which raise no
    // signal. After timeoutMs, 10 s by default, it reports false.
    while (waited.elapsed() < timeoutMs) {
        if (run.At(index).output.startsWith("first") && run.Holder() == index &&
            std::filesystem::exists(run.SocketPath()) &&
            semaphoresWithPrefix(prefix) == NamedEvents::kCount) {
            return true;
        }
        QTest::qWait(10);
    }
    return false;
}

// Waits until start `index` has ended and returns everything it printed.
QByteArray outputAtEnd(InstanceRun& run, int index)
{
    // The result of the wait is not checked, so a start still running after 10 s yields what it
    // has printed so far.
    run.At(index).process->waitForFinished(10000);
    return run.At(index).output;
}

} // namespace

// init gives each test a fresh temporary folder that stands in for XDG_RUNTIME_DIR, and cleanup
// deletes it with whatever the test left there.
class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondStartHandsOverAfterTheFirstHandledIt();
    void killReachesTheRunningInstance_data();
    void killReachesTheRunningInstance();
    void switchesWithoutARunningInstance_data();
    void switchesWithoutARunningInstance();
    void heldLockIsNeverRunPast_data();
    void heldLockIsNeverRunPast();
    void lockLetGoWhileWaitingIsTaken_data();
    void lockLetGoWhileWaitingIsTaken();
    void cancelledStartMakesNothing();
    void crashedInstanceDoesNotStopTheNextStart();
    void busyInstanceIsWaitedForOnlySoLong();
    void runningInstanceRefusesAnotherUser();
    void killedInstanceLeavesNothingBehind();
    void filesArePrivateWhateverTheUmask();
    void chooseFolder_data();
    void chooseFolder();
    void prepareFolder_data();
    void prepareFolder();
    void folderOfAnotherUserIsNotUsed();
    void withoutRuntimeFolderStartsStillMeet();
    void mixOfStartsLeavesOneInstanceAtMost_data();
    void mixOfStartsLeavesOneInstanceAtMost();
    void signalToAWaitingStartEndsIt_data();
    void signalToAWaitingStartEndsIt();
    void endingInstanceLeavesWhatANewerOneMade_data();
    void endingInstanceLeavesWhatANewerOneMade();
    void runningInstanceKeepsItsClaim_data();
    void runningInstanceKeepsItsClaim();
    void newerInstanceEndsForTheOneThatLostItsFolder();

private:
    // Matches the "runtime folder" row of chooseFolder: a runtime dir R leads to R/keyvane.
    std::filesystem::path folder() const { return std::filesystem::path(m_runtime->path().toStdString()) / "keyvane"; }
    std::filesystem::path socketPath() const { return folder() / RuntimeFolder::kSocketFileName; }
    std::filesystem::path lockPath() const { return folder() / RuntimeFolder::kLockFileName; }
    // The helper program as a starting instance with `arguments`, in this test's runtime folder.
    std::unique_ptr<QProcess> startHelper(const QStringList& arguments);
    QProcessEnvironment helperEnvironment() const;
    // Helpers receive this prefix through KEYVANE_EVENT_PREFIX, so their named events can be
    // counted and removed by it.
    std::string eventPrefix() const { return "KvInstTest" + std::to_string(::getpid()) + "_"; }
    static QByteArray waitForLine(QProcess& process);

    // Held by pointer so that cleanup can delete the folder and init can make a new one for the
    // next test.
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void SingleInstanceTest::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
}

void SingleInstanceTest::cleanup()
{
    m_runtime.reset();
}

QProcessEnvironment SingleInstanceTest::helperEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", m_runtime->path());
    environment.insert("KEYVANE_EVENT_PREFIX", QString::fromStdString(eventPrefix()));
    return environment;
}

std::unique_ptr<QProcess> SingleInstanceTest::startHelper(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(helperEnvironment());
    // The helper's stderr goes to this test's stderr, so its stdout holds only the report lines
    // compared below.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(helperProgram(), arguments);
    return process;
}

// Waits up to 100 rounds of 100 ms for a whole line, stopping early once the helper has ended.
// Returns the line trimmed, or an empty array if no line came.
QByteArray SingleInstanceTest::waitForLine(QProcess& process)
{
    for (int i = 0; i < 100 && !process.canReadLine(); ++i) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning) {
            break;
        }
    }
    return process.readLine().trimmed();
}

void SingleInstanceTest::secondStartHandsOverAfterTheFirstHandledIt()
{
    SingleInstance first(folder());
    QCOMPARE(first.Start(CommandLine()), Outcome::First);
    QVERIFY(first.OwnsLock());
    // This process is the running instance, and the server is built on the listening socket taken
    // from it.
    InstanceServer server(first.TakeListeningSocket());

    std::unique_ptr<QProcess> second;
    bool secondWaitedForTheHandling = false;
    // The handler blocks for 300 ms inside the signal. If the helper is still running at its end,
    // it waited for the handling rather than ending once its request was sent.
    connect(&server, &InstanceServer::OpenRequested, this, [&] {
        QTest::qWait(300); // handling takes a while; the second instance must still be waiting at its end
        secondWaitedForTheHandling = second->state() == QProcess::Running;
    });
    QSignalSpy opens(&server, &InstanceServer::OpenRequested);
    QSignalSpy kills(&server, &InstanceServer::KillRequested);

    second = startHelper({});
    // QTRY runs the event loop while polling, which lets the server read the request and emit its
    // signals.
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput().trimmed(), QByteArray("handed-over"));
    QCOMPARE(opens.count(), 1);
    QCOMPARE(kills.count(), 0);
    QVERIFY(secondWaitedForTheHandling);
}

void SingleInstanceTest::killReachesTheRunningInstance_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The rows expect switches to match regardless of case, and /Kill to be sent whether /Start
    // comes before or after it or unknown arguments surround it.
    QTest::newRow("kill") << QStringList{"/Kill"};
    QTest::newRow("kill in other case") << QStringList{"/kILL"};
    QTest::newRow("start then kill") << QStringList{"/Start", "/Kill"};
    QTest::newRow("kill then start") << QStringList{"/kill", "/start"};
    QTest::newRow("among other arguments") << QStringList{"--x", "/KILL", "y"};
}

void SingleInstanceTest::killReachesTheRunningInstance()
{
    QFETCH(QStringList, arguments);
    SingleInstance first(folder());
    QCOMPARE(first.Start(CommandLine()), Outcome::First);
    InstanceServer server(first.TakeListeningSocket());
    QSignalSpy opens(&server, &InstanceServer::OpenRequested);
    QSignalSpy kills(&server, &InstanceServer::KillRequested);

    std::unique_ptr<QProcess> second = startHelper(arguments);
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput().trimmed(), QByteArray("handed-over"));
    QCOMPARE(kills.count(), 1);
    QCOMPARE(opens.count(), 0);
}

void SingleInstanceTest::switchesWithoutARunningInstance_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("startDecided");
    // With no instance to reach, /Kill is dropped. StartDecided is true exactly in the rows that
    // contain /Start.
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("start") << QStringList{"/START"} << true;
    QTest::newRow("kill is skipped") << QStringList{"/Kill"} << false;
    QTest::newRow("kill skipped, then start") << QStringList{"/Kill", "/start"} << true;
    QTest::newRow("start, then kill skipped") << QStringList{"/Start", "/KILL"} << true;
}

void SingleInstanceTest::switchesWithoutARunningInstance()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, startDecided);
    SingleInstance instance(folder());
    QCOMPARE(instance.Start(CommandLine::Parse(arguments)), Outcome::First);
    QCOMPARE(instance.StartDecided(), startDecided);
    QVERIFY(instance.OwnsLock());
    QVERIFY(instance.HasListeningSocket());
}

void SingleInstanceTest::heldLockIsNeverRunPast_data()
{
    QTest::addColumn<QString>("socket");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no socket") << "none" << QStringList{};
    QTest::newRow("socket of an ended process") << "dead" << QStringList{};
    QTest::newRow("socket of an ended process, /Kill") << "dead" << QStringList{"/Kill"};
    QTest::newRow("listener of another user") << "stranger" << QStringList{};
}

void SingleInstanceTest::heldLockIsNeverRunPast()
{
    // Whoever holds the lock is the instance, answering or not (it may be starting, stopping or stopped): a start
    // that cannot reach it gives up instead of becoming a second instance, and touches nothing of the holder's.
    QFETCH(QString, socket);
    QFETCH(QStringList, arguments);
    // The lock is held here with no instance behind it. The row adds no socket, a dead socket, or
    // a listener that counts as another user's.
    const UniqueFd held = holdLock(folder());
    QVERIFY(held);
    UniqueFd strangersListener;
    if (socket == "dead") {
        leaveDeadSocket(socketPath());
    } else if (socket == "stranger") {
        strangersListener = ListenOnInstanceSocket(socketPath());
        QVERIFY(strangersListener);
    }
    // The socket's inode is compared before and after to prove that the start neither removed nor
    // replaced the file. In the "none" row the value is 0 and must stay 0.
    const ino_t before = inodeOf(socketPath());
    std::optional<ScopedPeerCheck> stranger;
    if (socket == "stranger") {
        // With a peer check that accepts no credentials, this process's listener counts as another
        // user's.
        stranger.emplace([](const PeerCredentials&) { return false; });
    }

    SingleInstance instance(folder());
    instance.SetReachTimeout(300ms);
    const auto started = std::chrono::steady_clock::now();
    // With a reach timeout of 300 ms, the start must give up after at least that long and well
    // within 3 s, ending Unreachable with neither lock nor socket.
    QCOMPARE(instance.Start(CommandLine::Parse(arguments)), Outcome::Unreachable);
    const auto waited = std::chrono::steady_clock::now() - started;
    QVERIFY(waited >= 300ms);
    QVERIFY(waited < 3s);
    QVERIFY(!instance.OwnsLock());
    QVERIFY(!instance.HasListeningSocket());
    QCOMPARE(inodeOf(socketPath()), before);
    instance.Close();
    QCOMPARE(inodeOf(socketPath()), before);
    // The holder's lock file must still be there after this start's Close.
    QVERIFY(modeOf(lockPath()).has_value());

    if (strangersListener) { // every connection that reached the stranger said nothing
        for (;;) {
            const UniqueFd connection(::accept4(strangersListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection) {
                break;
            }
            char byte = 0;
            // recv returning 0 means the start closed each connection without sending a byte, so
            // nothing of its request reached the stranger.
            QCOMPARE(::recv(connection.Get(), &byte, 1, 0), ssize_t{0});
        }
    }
}

void SingleInstanceTest::lockLetGoWhileWaitingIsTaken_data()
{
    QTest::addColumn<bool>("removeFile");
    QTest::newRow("lock file removed first, as an ending instance does") << true;
    QTest::newRow("lock file left in place") << false;
}

void SingleInstanceTest::lockLetGoWhileWaitingIsTaken()
{
    // The holder is ending: its socket is gone, its lock not yet released. The waiting start becomes the instance
    // as soon as the lock is free.
    QFETCH(bool, removeFile);
    // Not const, so that Reset below can release the lock partway through the test.
    UniqueFd held = holdLock(folder());
    QVERIFY(held);
    SingleInstance instance(folder());
    instance.SetReachTimeout(5s);
    // Start blocks while the lock is held, so it runs on another thread. instance outlives the
    // future, and get below waits for that thread.
    std::future<Outcome> outcome = std::async(std::launch::async, [&] { return instance.Start(CommandLine()); });
    // After 300 ms the start must still be waiting: it has neither given up nor taken over.
    QVERIFY(outcome.wait_for(300ms) == std::future_status::timeout);
    if (removeFile) {
        // When the file is unlinked first, the start must lock a new file at the same path, not
        // the nameless old one.
        QCOMPARE(::unlink(lockPath().c_str()), 0);
    }
    // Closing the descriptor releases the flock. The 5 s reach timeout leaves the start time to
    // take the lock.
    held.Reset();
    QVERIFY(outcome.wait_for(2s) == std::future_status::ready);
    QCOMPARE(outcome.get(), Outcome::First);
    QVERIFY(instance.OwnsLock());
    QVERIFY(instance.HasListeningSocket());
    // The file now at the lock path is locked by this process itself.
    QCOMPARE(flockHolder(lockPath()), ::getpid());
}

void SingleInstanceTest::cancelledStartMakesNothing()
{
    const UniqueFd held = holdLock(folder());
    QVERIFY(held);
    std::atomic<bool> cancelled{false};
    SingleInstance instance(folder());
    instance.SetReachTimeout(10s);
    // The cancel check is read while Start waits. Turning it true must end the wait within 1 s,
    // long before the 10 s reach timeout.
    instance.SetCancelCheck([&] { return cancelled.load(); });
    std::future<Outcome> outcome = std::async(std::launch::async, [&] { return instance.Start(CommandLine()); });
    QVERIFY(outcome.wait_for(200ms) == std::future_status::timeout);
    cancelled.store(true);
    QVERIFY(outcome.wait_for(1s) == std::future_status::ready);
    QCOMPARE(outcome.get(), Outcome::Aborted);
    QVERIFY(!instance.OwnsLock());
    // An aborted start leaves no socket file.
    QVERIFY(!modeOf(socketPath()));
}

void SingleInstanceTest::crashedInstanceDoesNotStopTheNextStart()
{
    std::unique_ptr<QProcess> crashing = startHelper({});
    // The helper prints "first" when it becomes the instance, followed by "start-decided" if
    // /Start was given and "-" if not.
    QCOMPARE(waitForLine(*crashing), QByteArray("first -"));
    ::kill(static_cast<pid_t>(crashing->processId()), SIGKILL);
    QVERIFY(crashing->waitForFinished(5000));
    // SIGKILL ends the helper before it can clean up, so its socket file stays. Its flock dies
    // with the process.
    QVERIFY(modeOf(socketPath()).has_value()); // left behind, as a crash leaves it

    SingleInstance next(folder());
    // The stale socket must not stop the next start: the lock is free, so this start becomes
    // First.
    QCOMPARE(next.Start(CommandLine()), Outcome::First);
    QVERIFY(next.OwnsLock());
}

void SingleInstanceTest::busyInstanceIsWaitedForOnlySoLong()
{
    // A running instance that takes the connection but does not answer (busy, or stopped).
    const UniqueFd held = holdLock(folder());
    QVERIFY(held);
    // Nothing ever accepts on this listener, so a start that connects gets no acknowledgement.
    const UniqueFd listening = ListenOnInstanceSocket(socketPath());
    QVERIFY(listening);

    SingleInstance instance(folder());
    instance.SetAcknowledgeTimeout(300ms);
    const auto started = std::chrono::steady_clock::now();
    // After the 300 ms acknowledge timeout the start still ends HandedOver, not Unreachable,
    // because the listener took its connection.
    QCOMPARE(instance.Start(CommandLine()), Outcome::HandedOver);
    const auto waited = std::chrono::steady_clock::now() - started;
    QVERIFY(waited >= 250ms);
    QVERIFY(waited < 3s);
}

void SingleInstanceTest::runningInstanceRefusesAnotherUser()
{
    SingleInstance first(folder());
    QCOMPARE(first.Start(CommandLine()), Outcome::First);
    InstanceServer server(first.TakeListeningSocket());
    QSignalSpy opens(&server, &InstanceServer::OpenRequested);
    QSignalSpy kills(&server, &InstanceServer::KillRequested);

    // This side sees the helper as a stranger; the helper itself trusts us, is turned away each time it knocks,
    // and in the end gives up without becoming an instance.
    const ScopedPeerCheck stranger([](const PeerCredentials&) { return false; });
    // The helper keeps knocking, is refused each time, and ends with "unreachable" and status 0.
    // This side emits no signal and keeps its lock. The 15 s limit leaves room for its retries.
    std::unique_ptr<QProcess> other = startHelper({});
    QTRY_COMPARE_WITH_TIMEOUT(other->state(), QProcess::NotRunning, 15000);
    QCOMPARE(other->exitCode(), 0);
    QCOMPARE(other->readAllStandardOutput().trimmed(), QByteArray("unreachable"));
    QCOMPARE(opens.count(), 0);
    QCOMPARE(kills.count(), 0);
    QVERIFY(first.OwnsLock());
}

void SingleInstanceTest::killedInstanceLeavesNothingBehind()
{
    // With /Start the helper reports "first start-decided" once it is the instance.
    std::unique_ptr<QProcess> first = startHelper({"/Start"});
    QCOMPARE(waitForLine(*first), QByteArray("first start-decided"));
    QVERIFY(modeOf(socketPath()) && modeOf(lockPath()));

    std::unique_ptr<QProcess> killer = startHelper({"/Kill"});
    QVERIFY(killer->waitForFinished(10000));
    QCOMPARE(killer->exitCode(), 0);
    QCOMPARE(killer->readAllStandardOutput().trimmed(), QByteArray("handed-over"));
    // The instance reports the kill it received, then ends normally and removes both its socket
    // and its lock file.
    QCOMPARE(waitForLine(*first), QByteArray("kill"));
    QVERIFY(first->waitForFinished(5000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(!modeOf(socketPath()));
    QVERIFY(!modeOf(lockPath()));
}

void SingleInstanceTest::filesArePrivateWhateverTheUmask()
{
    // With umask 0 nothing is masked, so the modes expected below come from the code under test
    // alone.
    const UmaskScope permissive(0);
    SingleInstance instance(folder());
    QCOMPARE(instance.Start(CommandLine()), Outcome::First);
    QCOMPARE(modeOf(folder()), std::optional<mode_t>(0700));
    QCOMPARE(modeOf(socketPath()), std::optional<mode_t>(0600));
    QCOMPARE(modeOf(lockPath()), std::optional<mode_t>(0600));
    instance.Close();
    QVERIFY(!modeOf(socketPath()));
    QVERIFY(!modeOf(lockPath()));
}

void SingleInstanceTest::chooseFolder_data()
{
    // <root> is this test's folder; <tmp> stands for /tmp there, <cache> for the user's cache folder.
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<QString>("cacheHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("reports");
    // The fallback entries are named from places.host and places.uid as set below: "keyvane-host"
    // in the cache and "keyvane-4242" in tmp.
    const QString cache = "<root>/cache/keyvane-host";
    const QString tmp = "<root>/tmp/keyvane-4242";
    // Order of places, as the rows show: runtimeDir/keyvane, then cacheHome/keyvane-host, then
    // home/.cache/keyvane-host, then tmp/keyvane-4242.
    QTest::newRow("runtime folder") << "<root>/run"
                                    << "<root>/cache"
                                    << "<root>/home"
                                    << ""
                                    << "<root>/run/keyvane" << 0;
    QTest::newRow("no runtime folder: the cache") << ""
                                                  << "<root>/cache"
                                                  << "<root>/home"
                                                  << "" << cache << 0;
    QTest::newRow("no cache variable: ~/.cache, made") << ""
                                                       << ""
                                                       << "<root>/home"
                                                       << ""
                                                       << "<root>/home/.cache/keyvane-host" << 0;
    // A relative runtime dir, a missing one, and one whose socket path would not fit a Unix socket
    // address are each passed over for the cache, with no report.
    QTest::newRow("relative runtime folder") << "run"
                                             << "<root>/cache"
                                             << ""
                                             << "" << cache << 0;
    QTest::newRow("missing runtime folder") << "<root>/nonexistent"
                                            << "<root>/cache"
                                            << ""
                                            << "" << cache << 0;
    QTest::newRow("runtime folder too long for a socket address") << "<root>/run/" + QString(120, 'x') << "<root>/cache"
                                                                  << ""
                                                                  << "" << cache << 0;
    QTest::newRow("nothing but /tmp") << ""
                                      << ""
                                      << ""
                                      << "" << tmp << 0;
    // The tmp entry is judged only when it is reached. With a usable cache it is never looked at,
    // so nothing is reported.
    QTest::newRow("hostile /tmp is never asked while the cache serves") << ""
                                                                        << "<root>/cache"
                                                                        << ""
                                                                        << "tmp link" << cache << 0;
    // With no usable place left, the result is the empty path and two reports are expected, for
    // each kind of bad tmp entry.
    QTest::newRow("/tmp: a link") << ""
                                  << ""
                                  << ""
                                  << "tmp link"
                                  << "" << 2;
    QTest::newRow("/tmp: a file") << ""
                                  << ""
                                  << ""
                                  << "tmp file"
                                  << "" << 2;
    QTest::newRow("/tmp: a folder open to others") << ""
                                                   << ""
                                                   << ""
                                                   << "tmp wide"
                                                   << "" << 2;
    QTest::newRow("/tmp: a folder of another user") << ""
                                                    << ""
                                                    << ""
                                                    << "tmp stranger"
                                                    << "" << 2;
    // A refused entry earlier in the list costs one report, and the choice moves on to the next
    // place.
    QTest::newRow("cache entry a link: on to /tmp") << ""
                                                    << "<root>/cache"
                                                    << ""
                                                    << "cache link" << tmp << 1;
    QTest::newRow("runtime entry open to others: on to the cache") << "<root>/run"
                                                                   << "<root>/cache"
                                                                   << ""
                                                                   << "run wide" << cache << 1;
}

void SingleInstanceTest::chooseFolder()
{
    QFETCH(QString, runtimeDir);
    QFETCH(QString, cacheHome);
    QFETCH(QString, home);
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    QFETCH(int, reports);
    // Handing the entry to another uid with chown needs root.
    if (setup == "tmp stranger" && ::geteuid() != 0) {
        QSKIP("needs root to give a folder to another user");
    }
    const QString root = m_runtime->path();
    const auto at = [&](QString path) { return path.replace("<root>", root).toStdString(); };
    for (const char* made : {"run", "cache", "home", "tmp"}) {
        QVERIFY(QDir(root).mkpath(made));
    }
    ::chmod((root + "/run").toLocal8Bit().constData(), 0700);
    ::chmod((root + "/tmp").toLocal8Bit().constData(), 01777);
    ::chmod((root + "/cache").toLocal8Bit().constData(), 0700);
    // Only the overlong row gets its runtime folder made beforehand, so that it is refused for its
    // length and not for being missing.
    if (runtimeDir.endsWith("xxxx")) {
        QVERIFY(QDir().mkpath(QString::fromStdString(at(runtimeDir))));
    }
    // A private folder for the links to point at, so a link is refused for being a link and not
    // for where it leads.
    const std::filesystem::path elsewhere = at("<root>/elsewhere");
    std::filesystem::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    const std::filesystem::path tmpEntry = at("<root>/tmp/keyvane-4242");
    if (setup == "tmp link") {
        std::filesystem::create_directory_symlink(elsewhere, tmpEntry);
    } else if (setup == "tmp file") {
        UniqueFd(::open(tmpEntry.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    } else if (setup == "tmp wide") {
        std::filesystem::create_directory(tmpEntry);
        ::chmod(tmpEntry.c_str(), 0777);
    } else if (setup == "tmp stranger") {
        std::filesystem::create_directory(tmpEntry);
        ::chmod(tmpEntry.c_str(), 0700);
        // Owned by 4243 while places.uid is 4242, so the entry belongs to another user.
        QCOMPARE(::chown(tmpEntry.c_str(), 4243, 4243), 0);
    } else if (setup == "cache link") {
        std::filesystem::create_directory_symlink(elsewhere, at("<root>/cache/keyvane-host"));
    } else if (setup == "run wide") {
        // An existing keyvane folder with mode 0755 that others can read and enter.
        std::filesystem::create_directory(at("<root>/run/keyvane"));
        ::chmod(at("<root>/run/keyvane").c_str(), 0755);
    }

    RuntimeFolder::Places places;
    places.runtimeDir = runtimeDir.isEmpty() ? std::string() : at(runtimeDir);
    places.cacheHome = cacheHome.isEmpty() ? std::string() : at(cacheHome);
    places.home = home.isEmpty() ? std::string() : at(home);
    // tmp is always given, while the other places stay empty when the row has no value.
    places.tmp = at("<root>/tmp");
    places.host = "host";
    places.uid = 4242;
    std::vector<std::string> said;
    const std::filesystem::path chosen =
        RuntimeFolder::Choose(places, [&](const std::string& line) { said.push_back(line); });
    QCOMPARE(QString::fromStdString(chosen.string()),
             expected.isEmpty() ? QString() : QString::fromStdString(at(expected)));
    QCOMPARE(static_cast<int>(said.size()), reports);
    if (!chosen.empty()) {
        // Whatever place is chosen ends up with mode 0700.
        QCOMPARE(modeOf(chosen), std::optional<mode_t>(0700));
    }
    // A refused place is left as it was found.
    if (setup == "tmp link") {
        // A refused link is left as a link, and a wide folder keeps its 0777: nothing refused is
        // repaired or removed.
        QVERIFY(std::filesystem::is_symlink(tmpEntry));
    } else if (setup == "tmp wide") {
        QCOMPARE(modeOf(tmpEntry), std::optional<mode_t>(0777));
    }
}

void SingleInstanceTest::prepareFolder_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("usable");
    QTest::newRow("missing: created") << "missing" << true;
    QTest::newRow("ours but open to others: refused, not repaired") << "wide" << false;
    // Prepare refuses a folder that is open to others instead of narrowing it. A folder narrower
    // than 0700, such as 0500, is widened back to 0700.
    QTest::newRow("ours but narrower than 0700: given back its rights") << "narrow" << true;
    QTest::newRow("a link to a folder of ours") << "link" << false;
    QTest::newRow("a file") << "file" << false;
    // A parent that others can write to is refused unless it has the sticky bit, as 01777 in the
    // next row has.
    QTest::newRow("parent writable by others") << "open parent" << false;
    QTest::newRow("parent writable by others but sticky") << "sticky parent" << true;
}

void SingleInstanceTest::prepareFolder()
{
    QFETCH(QString, setup);
    QFETCH(bool, usable);
    const std::filesystem::path root = m_runtime->path().toStdString();
    std::filesystem::path parent = root;
    if (setup == "open parent" || setup == "sticky parent") {
        parent = root / "shared";
        std::filesystem::create_directory(parent);
        ::chmod(parent.c_str(), setup == "sticky parent" ? 01777 : 0777);
    }
    const std::filesystem::path target = parent / "keyvane";
    if (setup == "wide" || setup == "narrow") {
        std::filesystem::create_directory(target);
        ::chmod(target.c_str(), setup == "wide" ? 0755 : 0500);
    } else if (setup == "link") {
        std::filesystem::create_directory(root / "elsewhere");
        ::chmod((root / "elsewhere").c_str(), 0700);
        std::filesystem::create_directory_symlink(root / "elsewhere", target);
    } else if (setup == "file") {
        UniqueFd(::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    }

    QCOMPARE(RuntimeFolder::Prepare(target), usable);
    if (usable) {
        QCOMPARE(modeOf(target), std::optional<mode_t>(0700));
    }
}

void SingleInstanceTest::folderOfAnotherUserIsNotUsed()
{
    if (::geteuid() != 0) {
        QSKIP("needs root to give a folder to another user");
    }
    const std::filesystem::path target = folder();
    std::filesystem::create_directory(target);
    ::chmod(target.c_str(), 0700);
    // The folder belongs to uid 4242 while the test runs as root.
    QCOMPARE(::chown(target.c_str(), 4242, 4242), 0);
    QVERIFY(!RuntimeFolder::Prepare(target));
    SingleInstance instance(target);
    // Unguarded: the start goes on without the rule and makes no lock file in the other user's
    // folder.
    QCOMPARE(instance.Start(CommandLine()), Outcome::Unguarded);
    QVERIFY(!modeOf(lockPath()));
}

void SingleInstanceTest::withoutRuntimeFolderStartsStillMeet()
{
    // No $XDG_RUNTIME_DIR: both starts settle on the same folder of the user's cache, and the second hands over.
    QProcessEnvironment environment = helperEnvironment();
    // Without XDG_RUNTIME_DIR both helpers fall back to XDG_CACHE_HOME and must settle on the same
    // folder in it to meet.
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("XDG_CACHE_HOME", m_runtime->filePath("cache"));
    QVERIFY(QDir().mkpath(m_runtime->filePath("cache")));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(helperProgram(), {});
    QCOMPARE(waitForLine(first), QByteArray("first -"));
    QProcess second;
    second.setProcessEnvironment(environment);
    // The second helper's /Kill reaches the first, which then ends with status 0.
    second.start(helperProgram(), {"/Kill"});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("handed-over"));
    QVERIFY(first.waitForFinished(5000));
    QCOMPARE(first.exitCode(), 0);
    const QStringList folders = QDir(m_runtime->filePath("cache")).entryList({"keyvane-*"}, QDir::Dirs);
    // Exactly one keyvane-* folder exists, so both starts used the same place.
    QCOMPARE(folders.size(), 1);
}

void SingleInstanceTest::mixOfStartsLeavesOneInstanceAtMost_data()
{
    QTest::addColumn<Mix>("mix");
    QTest::newRow("twelve plain starts at once") << Mix([](InstanceRun& run) { run.Launch(12, {}); });
    QTest::newRow("starts mixed with /Start and /Kill") << Mix([](InstanceRun& run) {
        // Starts are launched 15 ms apart, so they overlap at different stages of becoming the
        // instance or reaching it.
        const QList<QStringList> lines{{},        {"/Start"}, {"/Kill"}, {},        {"/Kill", "/Start"}, {},
                                       {"/Kill"}, {"/Start"}, {},        {"/Kill"}, {"/start"},          {"/KILL"}};
        for (const QStringList& line : lines) {
            run.Launch(line);
            QTest::qWait(15);
        }
    });
    QTest::newRow("instance killed outright, then starts at once") << Mix([](InstanceRun& run) {
        const int first = run.Launch();
        QVERIFY(run.WaitUntilInstance(first));
        // SIGKILL leaves the socket and the named events behind, and six starts then race to
        // replace the dead instance.
        run.Signal(first, SIGKILL);
        run.Launch(6, {});
    });
    QTest::newRow("stopped instance terminated while a start waits") << Mix([](InstanceRun& run) {
        const int first = run.Launch();
        QVERIFY(run.WaitUntilInstance(first));
        // A stopped instance holds its lock but cannot answer, so the next start waits. SIGTERM
        // sent while stopped stays pending until SIGCONT lets it act.
        run.Signal(first, SIGSTOP);
        run.Launch();
        QTest::qWait(400);
        run.Signal(first, SIGTERM);
        run.Signal(first, SIGCONT);
        QTest::qWait(400);
        run.Launch();
    });
    QTest::newRow("/Kill and starts while the instance is stopped") << Mix([](InstanceRun& run) {
        const int first = run.Launch();
        QVERIFY(run.WaitUntilInstance(first));
        run.Signal(first, SIGSTOP);
        // /Kill and three plain starts all queue behind the stopped instance, and are served or
        // give up once it continues.
        run.Launch({"/Kill"});
        run.Launch(3, {});
        QTest::qWait(500);
        run.Signal(first, SIGCONT);
    });
    QTest::newRow("/Kill, then a start at once") << Mix([](InstanceRun& run) {
        const int first = run.Launch();
        QVERIFY(run.WaitUntilInstance(first));
        const int killer = run.Launch({"/Kill"});
        run.Launch();
        // The next start is launched only after the killer has ended.
        QTRY_VERIFY_WITH_TIMEOUT(run.At(killer).process->state() == QProcess::NotRunning, 10000);
        run.Launch();
    });
    QTest::newRow("starts during a connection flood") << Mix([](InstanceRun& run) {
        const int first = run.Launch();
        QVERIFY(run.WaitUntilInstance(first));
        // The flood keeps connecting to the instance's socket. More than 100 connections before
        // the starts and more than 500 after the settle show it went on throughout.
        ConnectionFlood flood(run.SocketPath());
        QTRY_VERIFY(flood.Made() > 100);
        run.Launch(8, {});
        run.Settle(12000);
        QVERIFY(flood.Made() > 500);
    });
}

void SingleInstanceTest::mixOfStartsLeavesOneInstanceAtMost()
{
    QFETCH(Mix, mix);
    InstanceRun run(helperProgram(), helperEnvironment(), folder(), eventPrefix());
    mix(run);
    // A failed QVERIFY inside the mix returns only from the lambda, so the test stops here before
    // checking.
    QVERIFY(!QTest::currentTestFailed());
    run.Settle();
    run.VerifyOneInstanceAtMost();
    QVERIFY(!QTest::currentTestFailed());
    // The one left is reachable: a further start hands over to it.
    if (run.Holder() >= 0) {
        const int next = run.Launch();
        QTRY_VERIFY_WITH_TIMEOUT(run.At(next).process->state() == QProcess::NotRunning, 10000);
        QCOMPARE(run.At(next).output.trimmed(), QByteArray("handed-over"));
    }
    run.EndAndVerifyNothingLeft();
}

void SingleInstanceTest::signalToAWaitingStartEndsIt_data()
{
    QTest::addColumn<int>("signalNumber");
    // Each signal that asks a process to end is tried in turn.
    QTest::newRow("SIGTERM") << int{SIGTERM};
    QTest::newRow("SIGINT") << int{SIGINT};
    QTest::newRow("SIGHUP") << int{SIGHUP};
}

void SingleInstanceTest::signalToAWaitingStartEndsIt()
{
    // The instance is there but does not answer (its socket is gone); the start told to end while it knocks ends
    // at once, normally, having made nothing.
    QFETCH(int, signalNumber);
    const UniqueFd held = holdLock(folder());
    QVERIFY(held);
    std::unique_ptr<QProcess> waiting = startHelper({});
    // After 400 ms the helper must still be knocking at the held lock.
    QTest::qWait(400);
    QCOMPARE(waiting->state(), QProcess::Running);
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(waiting->processId()), signalNumber);
    QVERIFY(waiting->waitForFinished(5000));
    // It must end within 1 s of the signal, exit normally with status 0 and report "aborted",
    // rather than being killed by the signal.
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(waiting->exitStatus(), QProcess::NormalExit);
    QCOMPARE(waiting->exitCode(), 0);
    QCOMPARE(waiting->readAllStandardOutput().trimmed(), QByteArray("aborted"));
    QVERIFY(!modeOf(socketPath()));
    // The aborted start made no named events.
    QCOMPARE(semaphoresWithPrefix(eventPrefix()), 0);
}

void SingleInstanceTest::endingInstanceLeavesWhatANewerOneMade_data()
{
    QTest::addColumn<Removal>("removal");
    QTest::newRow("runtime folder removed") << kRemoveFolder;
    QTest::newRow("lock file removed") << kRemoveLockFile;
}

void SingleInstanceTest::endingInstanceLeavesWhatANewerOneMade()
{
    // A is an instance that has not noticed yet what happened to its folder (here, one without a keeper); B
    // started meanwhile and is the instance now. A's end must leave B's lock file, socket and events.
    QFETCH(Removal, removal);
    // This process plays A, with its own instance, server and events.
    SingleInstance older(folder());
    QCOMPARE(older.Start(CommandLine()), Outcome::First);
    InstanceServer olderServer(older.TakeListeningSocket());
    NamedEvents olderEvents(eventPrefix());
    QCOMPARE(olderEvents.Create(), NamedEvents::kCount);

    // The prefix is passed too, though both removals in this test's rows touch only the folder.
    removal(folder(), eventPrefix());
    InstanceRun run(helperProgram(), helperEnvironment(), folder(), eventPrefix());
    const int newer = run.Launch();
    // B must be complete before A ends, so A's end meets B's files.
    QVERIFY(waitUntilComplete(run, newer, eventPrefix()));

    // A ends its server, events and instance in that order. Each must find that what is there now
    // is B's and leave it.
    olderServer.Close();
    olderEvents.Close();
    older.Close();
    QCOMPARE(run.Holder(), newer);
    QVERIFY(std::filesystem::exists(socketPath()));
    QCOMPARE(semaphoresWithPrefix(eventPrefix()), NamedEvents::kCount);

    // The next start only opens B's window.
    const int next = run.Launch();
    QCOMPARE(outputAtEnd(run, next).trimmed(), QByteArray("handed-over"));
    // The handed-over request reaches B, which prints "open".
    QTRY_VERIFY_WITH_TIMEOUT(run.At(newer).output.contains("open"), 5000);
    run.VerifyOneInstanceAtMost();
    QVERIFY(!QTest::currentTestFailed());
    run.EndAndVerifyNothingLeft();
}

void SingleInstanceTest::runningInstanceKeepsItsClaim_data()
{
    QTest::addColumn<Removal>("removal");
    QTest::addColumn<bool>("fallbackFolder"); // no $XDG_RUNTIME_DIR: the folder in the user's cache
    QTest::newRow("runtime folder removed") << kRemoveFolder << false;
    QTest::newRow("runtime folder and named events removed")
        << Removal([](const std::filesystem::path& folder, const std::string& prefix) {
               kRemoveFolder(folder, prefix);
               removeEvents(prefix);
           })
        << false;
    QTest::newRow("lock file removed") << kRemoveLockFile << false;
    // A new file is renamed over the lock path, so the name still exists but is no longer the file
    // A holds the lock on.
    QTest::newRow("lock file replaced by another file")
        << Removal([](const std::filesystem::path& folder, const std::string&) {
               const std::filesystem::path lock = folder / RuntimeFolder::kLockFileName;
               const std::filesystem::path other = folder / "other";
               QVERIFY(UniqueFd(::open(other.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)));
               std::filesystem::rename(other, lock);
           })
        << false;
    QTest::newRow("socket removed") << Removal([](const std::filesystem::path& folder, const std::string&) {
        std::filesystem::remove(folder / RuntimeFolder::kSocketFileName);
    }) << false;
    QTest::newRow("fallback folder removed") << kRemoveFolder << true;
}

void SingleInstanceTest::runningInstanceKeepsItsClaim()
{
    // The session removes what the running instance A made; A makes it again at once, so that the next start
    // does not become a second instance but opens A's window.
    QFETCH(Removal, removal);
    QFETCH(bool, fallbackFolder);
    QProcessEnvironment environment = helperEnvironment();
    std::filesystem::path where = folder();
    if (fallbackFolder) {
        const QString cache = m_runtime->filePath("cache");
        QVERIFY(QDir().mkpath(cache));
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("XDG_CACHE_HOME", cache);
        // Builds the places as the helper will see them, with no runtime dir and this cache, so
        // Choose yields the same fallback folder it uses.
        RuntimeFolder::Places places = RuntimeFolder::Places::FromProcess();
        places.runtimeDir.clear();
        places.cacheHome = cache.toStdString();
        where = RuntimeFolder::Choose(places, {});
        QCOMPARE(where.parent_path(), std::filesystem::path(cache.toStdString()));
    }
    InstanceRun run(helperProgram(), environment, where, eventPrefix());
    const int instance = run.Launch();
    QVERIFY(waitUntilComplete(run, instance, eventPrefix()));

    removal(where, eventPrefix());
    QVERIFY(!QTest::currentTestFailed());
    // The same instance must be complete again, with lock, socket and every event back, before the
    // next start arrives.
    QVERIFY2(waitUntilComplete(run, instance, eventPrefix()), run.describe(instance).constData());

    const int next = run.Launch();
    QCOMPARE(outputAtEnd(run, next).trimmed(), QByteArray("handed-over"));
    // The next start hands over, and the request reaches A, which prints "open".
    QTRY_VERIFY_WITH_TIMEOUT(run.At(instance).output.contains("open"), 5000);
    run.VerifyOneInstanceAtMost();
    QVERIFY(!QTest::currentTestFailed());
    run.EndAndVerifyNothingLeft();
}

void SingleInstanceTest::newerInstanceEndsForTheOneThatLostItsFolder()
{
    // A is stopped while its folder is removed and B starts: B is the instance when A goes on. The two must not
    // both stay: B, the newer, ends, and A takes its place with everything made again.
    InstanceRun run(helperProgram(), helperEnvironment(), folder(), eventPrefix());
    const int older = run.Launch();
    QVERIFY(waitUntilComplete(run, older, eventPrefix()));
    // A is stopped, so it cannot notice the folder going while B starts and becomes the instance.
    run.Signal(older, SIGSTOP);
    kRemoveFolder(folder(), eventPrefix());
    const int newer = run.Launch();
    QVERIFY(waitUntilComplete(run, newer, eventPrefix()));

    // When A continues it finds B as the instance. B must end and report "kill", and A must make
    // everything again and report "took-over".
    run.Signal(older, SIGCONT);
    const QByteArray newerOutput = outputAtEnd(run, newer);
    QCOMPARE(run.At(newer).process->state(), QProcess::NotRunning);
    QVERIFY2(newerOutput.contains("kill"), newerOutput.constData());
    QVERIFY2(waitUntilComplete(run, older, eventPrefix()), run.describe(older).constData());
    QTRY_VERIFY_WITH_TIMEOUT(run.At(older).output.contains("took-over"), 5000);
    // Lets the starts finish before checking that at most one instance remains.
    run.Settle();
    run.VerifyOneInstanceAtMost();
    QVERIFY(!QTest::currentTestFailed());

    const int next = run.Launch();
    // A final start hands over, so A is reachable as the instance.
    QCOMPARE(outputAtEnd(run, next).trimmed(), QByteArray("handed-over"));
    run.EndAndVerifyNothingLeft();
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
