/*
 * Gives each desktop test its own temporary home and helpers to start the program inside it. A
 * Sandbox makes a fresh folder with home, XDG, runtime and HID subfolders, and points the process
 * environment at them. It builds applications whose paths, runtime folder and named-event prefix
 * all come from that folder, and creates the emulated keyboard on first use. On destruction it
 * drops the keyboard, then the HID root variable, then the whole folder. The free functions reset
 * message-box handling and start the program with the keyboard plugged in.
 */
#include "AppTestSupport.h"

#include "TestPaths.h"
#include "app/MainWindow.h"
#include "model/WorkingConfig.h"
#include "skin/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace keyvane::app::test {

Sandbox::Sandbox()
{
    // mkdtemp replaces the XXXXXX in place and creates the folder; without a folder nothing else
    // can work, so the test process aborts.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-app-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    m_root = pattern;
    for (const char* folder : {"home", "data", "config", "hid", "run"}) {
        std::filesystem::create_directories(m_root / folder);
    }
    // The XDG runtime folder is expected to be accessible by its owner only, hence owner_all
    // (0700).
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (m_root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
    ::setenv("KEYVANE_HID_ROOT", HidRoot().c_str(), 1);
    ::unsetenv("KEYVANE_DATA_DIR");
    // substr(7) drops "kv-app-" and keeps the random part of the folder name. For example, pid
    // 4242 with folder kv-app-a1B2c3 gives "KvTest4242_a1B2c3_", which is unique per process and
    // per sandbox.
    m_eventPrefix = "KvTest" + std::to_string(::getpid()) + "_" + m_root.filename().string().substr(7) + "_";
}

Sandbox::~Sandbox()
{
    // The emulator lives under the HID root, so it is destroyed before that folder and its
    // variable go away.
    m_keyboard.reset();
    ::unsetenv("KEYVANE_HID_ROOT");
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_root, ignored);
}

storage::PathEnvironment Sandbox::Environment(const std::filesystem::path& dataFolder) const
{
    storage::PathEnvironment environment;
    environment.executable = std::filesystem::path(keyvane::TestBinDir()) / "keyvane";
    environment.home = (m_root / "home").string();
    environment.xdgDataHome = (m_root / "data").string();
    environment.xdgConfigHome = (m_root / "config").string();
    // An empty `dataFolder` means the build folder's own skins and language files.
    environment.dataFolderOverride = dataFolder.empty() ? keyvane::TestBinDir() : dataFolder.string();
    return environment;
}

std::unique_ptr<Application> Sandbox::MakeApplication(const QStringList& arguments,
                                                      const std::filesystem::path& dataFolder) const
{
    auto application = std::make_unique<Application>(arguments);
    application->SetPathEnvironment(Environment(dataFolder));
    application->SetRuntimeFolder(RuntimeFolder());
    application->SetNamedEventsPrefix(m_eventPrefix);
    return application;
}

emulator::Emulator& Sandbox::Keyboard()
{
    // Created on first use, so tests that never touch a keyboard don't get one.
    if (!m_keyboard) {
        emulator::EmulatorOptions options;
        options.root = HidRoot();
        m_keyboard = std::make_unique<emulator::Emulator>(options);
    }
    return *m_keyboard;
}

QStringList Sandbox::LeftoverInstanceFiles() const
{
    // System and Hidden are included so sockets, fifos and dot files left by an instance are also
    // counted.
    return QDir(QString::fromStdString(RuntimeFolder().string())).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

QStringList Sandbox::LeftoverSemaphores() const
{
    // On Linux, POSIX named semaphores show up in /dev/shm as "sem." followed by their name, so
    // this filter finds only this sandbox's semaphores.
    return QDir(QStringLiteral("/dev/shm"))
        .entryList({QStringLiteral("sem.%1*").arg(QString::fromStdString(m_eventPrefix))}, QDir::Files | QDir::System);
}

QString ProgramPath()
{
    return QString::fromStdString(keyvane::TestBinPath("keyvane"));
}

void PrepareDesktopTest()
{
    // exit(0) is queued before exec, so the event loop starts, handles the queued exit and returns
    // straight away.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    skin::MessageBoxes::ResetForTests();
    skin::MessageBoxes::SetAnswerHandler(
        [](const skin::MessageBoxes::Record&) { return skin::MessageBoxes::Answer::Ok; });
}

std::unique_ptr<Application> StartWithKeyboardShown(Sandbox& sandbox)
{
    sandbox.Keyboard().Plug();
    auto application = sandbox.MakeApplication({});
    if (!application->Start()) {
        return nullptr;
    }
    Application& started = *application;
    // Both conditions matter: a visible window alone can appear before the keyboard's profile has
    // been read.
    const bool shown = QTest::qWaitFor(
        [&started] { return started.Window()->isVisible() && started.Config().CachedProfile() != model::kNoProfile; },
        5000);
    return shown ? std::move(application) : nullptr;
}

} // namespace keyvane::app::test
