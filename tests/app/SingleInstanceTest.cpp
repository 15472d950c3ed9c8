#include <chrono>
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

#include "InstanceTestSupport.h"
#include "app/InstanceServer.h"
#include "app/PeerCredentials.h"
#include "app/RuntimeFolder.h"
#include "app/SingleInstance.h"

using namespace keyvane::app;
using namespace instance_test;
using namespace std::chrono_literals;
using Outcome = SingleInstance::Outcome;

Q_DECLARE_METATYPE(Outcome)

namespace {

std::optional<mode_t> modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mode & 07777;
}

ino_t inodeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Holds the instance lock the way a running instance does, without anything listening.
UniqueFd holdLock(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    UniqueFd fd(::open((folder / RuntimeFolder::kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return {};
    }
    return fd;
}

// A socket file left behind by a process that is gone: connecting to it is refused.
void leaveDeadSocket(const std::filesystem::path& path)
{
    UniqueFd fd = ListenOnInstanceSocket(path);
    QVERIFY(fd);
}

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
    const char* m_name;
    QByteArray m_previous;
    bool m_wasSet = false;
};

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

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
    void heldLockWithNobodyAnsweringIsRunPast_data();
    void heldLockWithNobodyAnsweringIsRunPast();
    void crashedInstanceDoesNotStopTheNextStart();
    void busyInstanceIsWaitedForOnlySoLong();
    void listenerOfAnotherUserIsToldNothing();
    void runningInstanceRefusesAnotherUser();
    void killedInstanceLeavesNothingBehind();
    void filesArePrivateWhateverTheUmask();
    void defaultFolder_data();
    void defaultFolder();
    void prepareFolder_data();
    void prepareFolder();
    void folderOfAnotherUserIsNotUsed();

private:
    std::filesystem::path folder() const { return std::filesystem::path(m_runtime->path().toStdString()) / "keyvane"; }
    std::filesystem::path socketPath() const { return folder() / RuntimeFolder::kSocketFileName; }
    std::filesystem::path lockPath() const { return folder() / RuntimeFolder::kLockFileName; }
    // The helper program as a starting instance with `arguments`, in this test's runtime folder.
    std::unique_ptr<QProcess> startHelper(const QStringList& arguments);
    static QByteArray waitForLine(QProcess& process);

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

std::unique_ptr<QProcess> SingleInstanceTest::startHelper(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", m_runtime->path());
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(KEYVANE_BIN_DIR "/keyvane_instance_helper", arguments);
    return process;
}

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
    InstanceServer server(first.TakeListeningSocket());

    std::unique_ptr<QProcess> second;
    bool secondWaitedForTheHandling = false;
    connect(&server, &InstanceServer::OpenRequested, this, [&] {
        QTest::qWait(300); // handling takes a while; the second instance must still be waiting at its end
        secondWaitedForTheHandling = second->state() == QProcess::Running;
    });
    QSignalSpy opens(&server, &InstanceServer::OpenRequested);
    QSignalSpy kills(&server, &InstanceServer::KillRequested);

    second = startHelper({});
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

void SingleInstanceTest::heldLockWithNobodyAnsweringIsRunPast_data()
{
    QTest::addColumn<bool>("deadSocket");
    QTest::newRow("no socket") << false;
    QTest::newRow("socket of an ended process") << true;
}

void SingleInstanceTest::heldLockWithNobodyAnsweringIsRunPast()
{
    QFETCH(bool, deadSocket);
    const UniqueFd held = holdLock(folder());
    QVERIFY(held);
    if (deadSocket) {
        leaveDeadSocket(socketPath());
    }

    SingleInstance instance(folder());
    const auto started = std::chrono::steady_clock::now();
    QCOMPARE(instance.Start(CommandLine()), Outcome::RanPastLock);
    QVERIFY(std::chrono::steady_clock::now() - started < 3s);
    QVERIFY(!instance.OwnsLock());

    // It listens in place of the silent holder, so that the next start reaches it.
    InstanceServer server(instance.TakeListeningSocket());
    QSignalSpy opens(&server, &InstanceServer::OpenRequested);
    std::unique_ptr<QProcess> next = startHelper({});
    QTRY_COMPARE_WITH_TIMEOUT(next->state(), QProcess::NotRunning, 10000);
    QCOMPARE(next->readAllStandardOutput().trimmed(), QByteArray("handed-over"));
    QCOMPARE(opens.count(), 1);
}

void SingleInstanceTest::crashedInstanceDoesNotStopTheNextStart()
{
    std::unique_ptr<QProcess> crashing = startHelper({});
    QCOMPARE(waitForLine(*crashing), QByteArray("first -"));
    ::kill(static_cast<pid_t>(crashing->processId()), SIGKILL);
    QVERIFY(crashing->waitForFinished(5000));
    QVERIFY(modeOf(socketPath()).has_value()); // left behind, as a crash leaves it

    SingleInstance next(folder());
    QCOMPARE(next.Start(CommandLine()), Outcome::First);
    QVERIFY(next.OwnsLock());
}

void SingleInstanceTest::busyInstanceIsWaitedForOnlySoLong()
{
    // A running instance that takes the connection but does not answer (busy, or stopped).
    const UniqueFd held = holdLock(folder());
    QVERIFY(held);
    const UniqueFd listening = ListenOnInstanceSocket(socketPath());
    QVERIFY(listening);

    SingleInstance instance(folder());
    instance.SetAcknowledgeTimeout(300ms);
    const auto started = std::chrono::steady_clock::now();
    QCOMPARE(instance.Start(CommandLine()), Outcome::HandedOver);
    const auto waited = std::chrono::steady_clock::now() - started;
    QVERIFY(waited >= 250ms);
    QVERIFY(waited < 3s);
}

void SingleInstanceTest::listenerOfAnotherUserIsToldNothing()
{
    const UniqueFd held = holdLock(folder());
    QVERIFY(held);
    const UniqueFd listening = ListenOnInstanceSocket(socketPath());
    QVERIFY(listening);
    const ino_t theirs = inodeOf(socketPath());

    const ScopedPeerCheck stranger([](const PeerCredentials&) { return false; });
    SingleInstance instance(folder());
    QCOMPARE(instance.Start(CommandLine::Parse({"/Kill"})), Outcome::RanPastLock);
    QCOMPARE(inodeOf(socketPath()), theirs); // their socket is left where it is

    // Every connection that reached the listener said nothing.
    for (;;) {
        const UniqueFd connection(::accept4(listening.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) {
            break;
        }
        char byte = 0;
        QCOMPARE(::recv(connection.Get(), &byte, 1, 0), ssize_t{0});
    }
}

void SingleInstanceTest::runningInstanceRefusesAnotherUser()
{
    SingleInstance first(folder());
    QCOMPARE(first.Start(CommandLine()), Outcome::First);
    InstanceServer server(first.TakeListeningSocket());
    QSignalSpy opens(&server, &InstanceServer::OpenRequested);
    QSignalSpy kills(&server, &InstanceServer::KillRequested);

    // This side sees the helper as a stranger; the helper itself trusts us and is turned away.
    const ScopedPeerCheck stranger([](const PeerCredentials&) { return false; });
    std::unique_ptr<QProcess> other = startHelper({});
    QTRY_VERIFY_WITH_TIMEOUT(other->canReadLine() || other->state() == QProcess::NotRunning, 10000);
    QCOMPARE(other->readLine().trimmed(), QByteArray("ran-past -"));
    QCOMPARE(opens.count(), 0);
    QCOMPARE(kills.count(), 0);
    other->kill();
    other->waitForFinished(5000);
}

void SingleInstanceTest::killedInstanceLeavesNothingBehind()
{
    std::unique_ptr<QProcess> first = startHelper({"/Start"});
    QCOMPARE(waitForLine(*first), QByteArray("first start-decided"));
    QVERIFY(modeOf(socketPath()) && modeOf(lockPath()));

    std::unique_ptr<QProcess> killer = startHelper({"/Kill"});
    QVERIFY(killer->waitForFinished(10000));
    QCOMPARE(killer->exitCode(), 0);
    QCOMPARE(killer->readAllStandardOutput().trimmed(), QByteArray("handed-over"));
    QCOMPARE(waitForLine(*first), QByteArray("kill"));
    QVERIFY(first->waitForFinished(5000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(!modeOf(socketPath()));
    QVERIFY(!modeOf(lockPath()));
}

void SingleInstanceTest::filesArePrivateWhateverTheUmask()
{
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

void SingleInstanceTest::defaultFolder_data()
{
    const QString fallback = QStringLiteral("/tmp/keyvane-%1").arg(::geteuid());
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("expected");
    QTest::newRow("runtime folder") << QByteArray("<runtime>") << "<runtime>/keyvane";
    QTest::newRow("unset") << QByteArray() << fallback;
    QTest::newRow("empty") << QByteArray("") << fallback;
    QTest::newRow("relative") << QByteArray("run/user") << fallback;
    QTest::newRow("missing folder") << QByteArray("/nonexistent/run") << fallback;
    QTest::newRow("too long for a socket address") << QByteArray("<runtime>/" + QByteArray(120, 'x')) << fallback;
}

void SingleInstanceTest::defaultFolder()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, expected);
    const QByteArray runtime = m_runtime->path().toLocal8Bit();
    variable.replace("<runtime>", runtime);
    if (variable.endsWith("xxxx")) {
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(variable)));
    }
    expected.replace("<runtime>", QString::fromLocal8Bit(runtime));
    const EnvironmentScope environment("XDG_RUNTIME_DIR", variable);
    QCOMPARE(QString::fromStdString(RuntimeFolder::Default().string()), expected);
}

void SingleInstanceTest::prepareFolder_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("usable");
    QTest::newRow("missing: created") << "missing" << true;
    QTest::newRow("ours but open to others: narrowed") << "wide" << true;
    QTest::newRow("a link to a folder of ours") << "link" << false;
    QTest::newRow("a file") << "file" << false;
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
    if (setup == "wide") {
        std::filesystem::create_directory(target);
        ::chmod(target.c_str(), 0755);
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
    QCOMPARE(::chown(target.c_str(), 4242, 4242), 0);
    QVERIFY(!RuntimeFolder::Prepare(target));
    SingleInstance instance(target);
    QCOMPARE(instance.Start(CommandLine()), Outcome::Unguarded);
    QVERIFY(!modeOf(lockPath()));
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
