#pragma once

#include <QFileSystemWatcher>
#include <QObject>

namespace keyvane::app {

class InstanceServer;
class NamedEvents;
class SingleInstance;

// Keeps a running instance's claim while the session does what it likes with the runtime folder. It watches the
// folder (or, while the folder is missing, the nearest folder above it that exists) for changes, and after each
// one has SingleInstance::Reclaim() make the folder, the lock and the socket again where they went; the server
// then listens on the new socket and the named events that went are made again. When a newer instance had
// taken the lock meanwhile, that one is ended and this one takes its place (TookOver: show the window, as the
// newer one's start would have had it shown); when it cannot be ended, this one ends (Lost). Either way exactly
// one instance is left.
class InstanceKeeper : public QObject {
    Q_OBJECT
public:
    // `events` may be null. All three must outlive the keeper.
    InstanceKeeper(SingleInstance& instance, InstanceServer& server, NamedEvents* events, QObject* parent = nullptr);

    // Looks at the folder now; also run on every change the watch reports.
    void Check();
    // Stops keeping the claim (the instance is ending).
    void Stop();

signals:
    // A newer instance ended in favour of this one: bring the window up.
    void TookOver();
    // Another instance holds the lock and stays: this process is no longer the instance and must end.
    void Lost();

private:
    void watch();

    SingleInstance& m_instance;
    InstanceServer& m_server;
    NamedEvents* m_events;
    QFileSystemWatcher m_watcher;
    bool m_stopped = false;
};

} // namespace keyvane::app
