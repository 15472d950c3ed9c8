#include "app/Application.h"

#include "app/AgentLauncher.h"
#include "app/CommandLine.h"
#include "app/GuiThreadPrompts.h"
#include "app/InstanceKeeper.h"
#include "app/InstanceServer.h"
#include "app/MainWindow.h"
#include "app/NamedEvents.h"
#include "app/OpenRequestGate.h"
#include "app/RuntimeFolder.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "app/WindowDeviceEvents.h"
#include "device/AppState.h"
#include "device/CommandProtocol.h"
#include "device/DeviceChannel.h"
#include "device/NotificationListener.h"
#include "device/PresenceMonitor.h"
#include "i18n/Language.h"
#include "i18n/LanguageFile.h"
#include "i18n/TextKeys.h"
#include "model/WorkingConfig.h"
#include "skin/AppStyle.h"
#include "skin/GuiThread.h"
#include "skin/MessageBoxes.h"
#include "skin/QtTranslations.h"
#include "skin/SkinCheck.h"
#include "storage/PathTable.h"
#include "storage/ProductKey.h"
#include "storage/SettingsStore.h"
#include "storage/WriteFailures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace keyvane::app {

// Everything the program owns, in the order it is built (and the reverse order it is destroyed).
struct Application::Core {
    explicit Core(const storage::PathEnvironment& environment)
        : paths(environment), productKey(paths),
          languageIndex(
              i18n::LanguageIndex(i18n::LanguageIdentifier(productKey, i18n::SystemLocale::FromEnvironment()))),
          texts(i18n::LanguageFile::ForIndexOrEnglish(paths.DataFolder(), languageIndex, languageFellBack)),
          settings(paths), link(channel), config(&link),
          boxes(texts, nullptr, QString::fromLatin1(storage::PathTable::kDisplayName))
    {}

    storage::PathTable paths;
    storage::ProductKey productKey;
    int languageIndex;
    bool languageFellBack = false;
    i18n::LanguageFile texts;
    storage::SettingsStore settings;
    device::DeviceChannel channel;
    device::ChannelCommandLink link;
    device::AppState state;
    model::WorkingConfig config; // holds the model lock and the send lock
    skin::MessageBoxes boxes;

    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<InstanceServer> server;
    std::unique_ptr<OpenRequestGate> openGate;
    std::unique_ptr<NamedEvents> namedEvents;
    std::unique_ptr<InstanceKeeper> keeper;

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowDeviceEvents> events;
    std::unique_ptr<GuiThreadPrompts> workerPrompts;
    std::unique_ptr<device::NotificationListener> listener;
    std::unique_ptr<device::PresenceMonitor> monitor;
};

Application::Application(QStringList arguments, QObject* parent) : QObject(parent), m_arguments(std::move(arguments)) {}

Application::~Application()
{
    if (m_started && !m_exited) {
        Exit();
    }
}

void Application::SetRuntimeFolder(const std::filesystem::path& folder)
{
    m_runtimeFolder = folder;
    m_runtimeFolderSet = true;
}

void Application::SetPathEnvironment(const storage::PathEnvironment& environment)
{
    m_environment = std::make_unique<storage::PathEnvironment>(environment);
}

bool Application::Start()
{
    if (m_started) {
        return true;
    }
    const storage::PathEnvironment environment =
        m_environment ? *m_environment : storage::PathEnvironment::FromProcess();
    m_core = std::make_unique<Core>(environment);
    Core& core = *m_core;

    // The command line and the single-instance rule: a start that hands its request to a running instance
    // ends here, before anything else is started.
    const CommandLine commandLine = CommandLine::Parse(m_arguments);
    core.instance = std::make_unique<SingleInstance>(m_runtimeFolderSet ? m_runtimeFolder : RuntimeFolder::Default());
    core.instance->SetCancelCheck(&TerminationSignals::Received);
    const SingleInstance::Outcome outcome = core.instance->Start(commandLine);
    if (outcome != SingleInstance::Outcome::First && outcome != SingleInstance::Outcome::Unguarded) {
        // Handed over, or no instance can be reached although one holds the lock, or a termination signal
        // called the start off: this process ends here, without a window and having made nothing.
        m_exitCode = 0;
        core.instance.reset();
        m_core.reset();
        return false;
    }
    if (commandLine.Has(Switch::Kill)) {
        // /Kill with no instance to end (this start took the lock, or there is no lock to take): it starts
        // nothing either.
        m_exitCode = 0;
        core.instance->Close();
        core.instance.reset();
        m_core.reset();
        return false;
    }
    if (core.instance->StartDecided()) {
        core.state.SetStartDecided();
    }
    if (!CheckDataFolder()) {
        m_exitCode = 1;
        core.instance->Close();
        core.instance.reset();
        m_core.reset();
        return false;
    }
    (void)AgentLauncher::Start(core.paths);

    // The look and Qt's own texts (file dialogs, standard buttons) in the program's language, before any window.
    if (auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setApplicationDisplayName(QString::fromLatin1(storage::PathTable::kDisplayName));
        skin::ApplyAppStyle(*widgets);
        (void)skin::InstallQtTranslations(*widgets, i18n::LanguageIdOfIndex(core.languageIndex));
    }

    core.window = std::make_unique<MainWindow>(MainWindow::Services{core.paths, core.texts, core.boxes, core.state,
                                                                    core.link, core.config, core.settings,
                                                                    i18n::LanguageIdOfIndex(core.languageIndex)});
    connect(core.window.get(), &MainWindow::ExitRequested, this, &Application::Exit, Qt::QueuedConnection);
    core.window->Initialise();
    TellFailedWrites();
    // The named events carry the same names for every start of this user: only the holder of the instance lock
    // may make (or remove) them.
    if (core.instance->OwnsLock()) {
        core.namedEvents = m_namedEventsPrefix.empty() ? std::make_unique<NamedEvents>()
                                                       : std::make_unique<NamedEvents>(m_namedEventsPrefix);
        (void)core.namedEvents->Create();
    }

    core.server = std::make_unique<InstanceServer>(core.instance->TakeListeningSocket());
    core.openGate = std::make_unique<OpenRequestGate>([&state = core.state] { return state.FirstScanDone(); },
                                                      [window = core.window.get()] { window->Open(); });
    connect(core.server.get(), &InstanceServer::OpenRequested, core.openGate.get(), &OpenRequestGate::Request);
    connect(core.server.get(), &InstanceServer::KillRequested, this, &Application::Exit, Qt::QueuedConnection);
    // The session may remove the runtime folder under a running program: the claim is made again, and a newer
    // instance that took the lock meanwhile ends in favour of this one.
    if (core.instance->OwnsLock()) {
        core.keeper = std::make_unique<InstanceKeeper>(*core.instance, *core.server, core.namedEvents.get());
        connect(core.keeper.get(), &InstanceKeeper::TookOver, core.openGate.get(), &OpenRequestGate::Request);
        connect(core.keeper.get(), &InstanceKeeper::Lost, this, &Application::Exit, Qt::QueuedConnection);
        // An ending instance keeps nothing: its exit follows the kill once control is back in the event loop.
        connect(core.server.get(), &InstanceServer::KillRequested, core.keeper.get(), &InstanceKeeper::Stop);
    }

    // The device threads: the listener first, then the monitor. They reach the window only through the events
    // bridge (and the monitor's one message box through the window's thread).
    core.events = std::make_unique<WindowDeviceEvents>(*core.window, *core.window, &core.config);
    core.workerPrompts = std::make_unique<GuiThreadPrompts>(*core.window, core.boxes);
    core.listener = std::make_unique<device::NotificationListener>(core.state, *core.events);
    core.monitor =
        std::make_unique<device::PresenceMonitor>(core.channel, core.state, *core.events, *core.workerPrompts);
    core.listener->Start();
    core.monitor->Start();

    m_started = true;
    return true;
}

void Application::Exit()
{
    if (!m_started || m_exited) {
        return;
    }
    m_exited = true;
    Core& core = *m_core;
    // Boxes on screen are closed first: this may run inside one of them, and a device thread may wait for one.
    skin::MessageBoxes::CloseAll();
    storage::SetWriteFailureListener({});
    core.window->PrepareExit();
    // The socket and the named events, then the lock, so that the next instance finds none of them in use.
    core.keeper.reset();
    core.server->Close();
    core.openGate->Close();
    if (core.namedEvents) {
        core.namedEvents->Close();
    }
    core.instance->Close();

    // Nothing reaches the window any more; a worker waiting for it is released, and the threads are stopped
    // while this thread goes on handling the calls they may have queued before.
    core.events->Close();
    core.workerPrompts->Close();
    core.listener->RequestStop();
    core.monitor->RequestStop();
    // A command waiting for a keyboard that does not answer returns at once when its interface is closed.
    core.channel.SetConnected(false);
    core.channel.CommandInterface().Close();
    core.window->StopDeviceWork();
    while (core.monitor->IsRunning() || core.listener->IsRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    core.monitor->Stop();
    core.listener->Stop();
    core.channel.SetConnected(false);
    core.channel.CommandInterface().Close();

    // The configuration under its locks.
    {
        std::scoped_lock modelLock(core.config.ModelLock());
        core.config.ReleaseTexts();
        core.config.ReleaseMacros();
        core.config.ReleaseBlock();
        std::scoped_lock sendLock(core.config.SendLock());
        core.config.ReleaseSnapshot();
    }
    emit Exited();
    QCoreApplication::exit(0);
}

bool Application::CheckDataFolder()
{
    Core& core = *m_core;
    const std::filesystem::path english =
        i18n::LanguageFilePath(core.paths.DataFolder(), i18n::LanguageIndex(i18n::kLanguageEnglishUs));
    if (core.languageFellBack) {
        std::fprintf(stderr, "keyvane: the language file %s cannot be read; using %s instead\n",
                     i18n::LanguageFilePath(core.paths.DataFolder(), core.languageIndex).c_str(), english.c_str());
    }
    QString problem = skin::CheckSkin(QString::fromStdString(core.paths.MainSkinFile().string()));
    if (problem.isEmpty() && !core.texts.IsReadable()) {
        problem = QStringLiteral("The language file %1 is missing from the data folder %2.")
                      .arg(QString::fromStdString(english.filename().string()),
                           QString::fromStdString(core.paths.DataFolder().string()));
    }
    if (problem.isEmpty()) {
        return true;
    }
    // The window cannot be shown: say why, in the language file's words when it can be read.
    std::string intro = core.texts.Text(i18n::keys::kMainDataFolderError);
    if (intro == i18n::kMissingText) {
        intro = "Keyvane cannot start: its data files are missing or damaged. Reinstalling the program repairs them.";
    }
    std::fprintf(stderr, "keyvane: %s\n", problem.toLocal8Bit().constData());
    skin::MessageBoxes::Error(nullptr, QString::fromLatin1(storage::PathTable::kDisplayName),
                              QString::fromStdString(intro) + "\n\n" + problem);
    return false;
}

void Application::TellFailedWrites()
{
    Core& core = *m_core;
    // Only the program's own files: a backup to a file the user chose reports its own failure.
    std::vector<std::filesystem::path> folders{core.paths.UserDataFolder(),
                                               core.paths.ApplicationSettingsFile().parent_path(),
                                               core.paths.ProductKeyFile().parent_path()};
    auto told = std::make_shared<std::pair<std::mutex, std::set<std::filesystem::path>>>();
    QPointer<MainWindow> window(core.window.get());
    i18n::Prompts& boxes = core.boxes;
    storage::SetWriteFailureListener(
        [folders, told, window, &boxes](const std::filesystem::path& path, const std::error_code& error) {
            const bool ours = std::any_of(folders.begin(), folders.end(), [&path](const std::filesystem::path& f) {
                const auto [end, unused] = std::mismatch(f.begin(), f.end(), path.begin(), path.end());
                return !f.empty() && end == f.end();
            });
            if (!ours) {
                return;
            }
            {
                std::lock_guard lock(told->first);
                if (!told->second.insert(path).second) {
                    return; // told once is enough
                }
            }
            const std::string reason = error ? error.message() : std::string("unknown error");
            std::fprintf(stderr, "keyvane: cannot write %s: %s\n", path.c_str(), reason.c_str());
            if (window) {
                skin::GuiThread::Post(window.data(), [&boxes, path, reason] {
                    boxes.Show(i18n::keys::kMainSaveFailed, {path.string(), reason});
                });
            }
        });
}

MainWindow* Application::Window() const
{
    return m_core ? m_core->window.get() : nullptr;
}

device::AppState& Application::State()
{
    return m_core->state;
}

device::DeviceChannel& Application::Channel()
{
    return m_core->channel;
}

model::WorkingConfig& Application::Config()
{
    return m_core->config;
}

const storage::PathTable& Application::Paths() const
{
    return m_core->paths;
}

} // namespace keyvane::app
