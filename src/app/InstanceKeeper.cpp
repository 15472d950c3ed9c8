#include "app/InstanceKeeper.h"

#include <filesystem>

#include "app/InstanceServer.h"
#include "app/NamedEvents.h"
#include "app/SingleInstance.h"

namespace keyvane::app {

InstanceKeeper::InstanceKeeper(SingleInstance& instance, InstanceServer& server, NamedEvents* events,
                               QObject* parent)
    : QObject(parent), m_instance(instance), m_server(server), m_events(events)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &InstanceKeeper::Check);
    watch();
}

void InstanceKeeper::Check()
{
    // A claim made again is looked at once more after the watch is back in place, so that a change between the
    // look and the new watch is not missed.
    for (int round = 0; round < 3 && !m_stopped; ++round) {
        const SingleInstance::Claim claim = m_instance.Reclaim();
        switch (claim) {
        case SingleInstance::Claim::NotHeld:
        case SingleInstance::Claim::Intact:
        case SingleInstance::Claim::Failed:
            break;
        case SingleInstance::Claim::Restored:
            if (m_instance.HasListeningSocket()) {
                m_server.Listen(m_instance.TakeListeningSocket());
            }
            if (m_events != nullptr) {
                (void)m_events->Restore();
            }
            if (m_instance.TookOver()) {
                emit TookOver();
            }
            break;
        case SingleInstance::Claim::Lost:
            Stop();
            emit Lost();
            return;
        }
        watch();
        if (claim != SingleInstance::Claim::Restored) {
            return;
        }
    }
}

void InstanceKeeper::Stop()
{
    m_stopped = true;
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty()) {
        m_watcher.removePaths(watched);
    }
}

void InstanceKeeper::watch()
{
    // The folder itself when it is there, else the nearest folder above it, to see it come back.
    std::error_code error;
    std::filesystem::path target = m_instance.Folder();
    while (!target.empty() && !std::filesystem::is_directory(target, error) && target.has_relative_path()) {
        target = target.parent_path();
    }
    const QStringList wanted =
        target.empty() ? QStringList() : QStringList{QString::fromStdString(target.string())};
    const QStringList watched = m_watcher.directories();
    if (watched == wanted) {
        return; // a watch on a removed folder is dropped with it, so a watched path is a live one
    }
    if (!watched.isEmpty()) {
        m_watcher.removePaths(watched);
    }
    if (!wanted.isEmpty()) {
        m_watcher.addPath(wanted.front());
    }
}

} // namespace keyvane::app
