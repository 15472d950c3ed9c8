#pragma once

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <string>

#include <memory>

namespace keyvane::device {
class AppState;
class DeviceChannel;
class NotificationListener;
class PresenceMonitor;
} // namespace keyvane::device
namespace keyvane::model {
class WorkingConfig;
}
namespace keyvane::storage {
class PathTable;
struct PathEnvironment;
} // namespace keyvane::storage

namespace keyvane::app {

class MainWindow;

// The program: builds the path table, the settings and the language, applies the command line and the
// single-instance rule, starts the agent, creates the named events, owns the core objects (device channel,
// application state, presence monitor, notification listener, working configuration with its model and send
// locks) and the main window, and runs the exit sequence, which leaves no socket, lock or semaphore behind.
class Application : public QObject {
    Q_OBJECT

public:
    // `arguments` are the command line after the program name.
    explicit Application(QStringList arguments, QObject* parent = nullptr);
    ~Application() override;

    // Where the instance lock and socket live (an empty path runs without the single-instance rule); the
    // runtime folder of the user unless set before Start().
    void SetRuntimeFolder(const std::filesystem::path& folder);
    // The names of the named events start with this prefix instead of the user's (tests).
    void SetNamedEventsPrefix(std::string prefix) { m_namedEventsPrefix = std::move(prefix); }
    // The paths, from the process and its environment unless set before Start().
    void SetPathEnvironment(const storage::PathEnvironment& environment);

    // The start sequence. False when this process has nothing more to do (it handed its request to a running
    // instance); ExitCode() is then the process's exit status.
    bool Start();
    int ExitCode() const { return m_exitCode; }

    // The exit sequence (tray Exit, the Close button, a /Kill from another start). Ends the event loop.
    void Exit();
    bool HasExited() const { return m_exited; }

    MainWindow* Window() const;
    device::AppState& State();
    device::DeviceChannel& Channel();
    model::WorkingConfig& Config();
    const storage::PathTable& Paths() const;

signals:
    // The exit sequence has finished.
    void Exited();

private:
    struct Core;
    // False, after telling the user why, when the skin or the language files cannot be used.
    bool CheckDataFolder();
    // Failed writes of the program's own files are told to the user, once per file.
    void TellFailedWrites();

    QStringList m_arguments;
    std::filesystem::path m_runtimeFolder;
    bool m_runtimeFolderSet = false;
    std::string m_namedEventsPrefix;
    std::unique_ptr<storage::PathEnvironment> m_environment;
    std::unique_ptr<Core> m_core;
    int m_exitCode = 0;
    bool m_started = false;
    bool m_exited = false;
};

} // namespace keyvane::app
