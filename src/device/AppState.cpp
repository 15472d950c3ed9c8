#include "device/AppState.h"

namespace keyvane::device {

int AppState::PresenceIcon() const
{
    std::lock_guard lock(m_trayLock);
    return m_presenceIcon;
}

int AppState::ShownIcon() const
{
    std::lock_guard lock(m_trayLock);
    return m_shownIcon;
}

void AppState::SetPresenceIcon(int iconId, DeviceEvents& events)
{
    std::lock_guard lock(m_trayLock);
    m_presenceIcon = iconId;
    showLocked(iconId, events);
}

void AppState::ShowIcon(int iconId, DeviceEvents& events)
{
    std::lock_guard lock(m_trayLock);
    showLocked(iconId, events);
}

void AppState::ShowPresenceIcon(DeviceEvents& events)
{
    std::lock_guard lock(m_trayLock);
    showLocked(m_presenceIcon, events);
}

void AppState::showLocked(int iconId, DeviceEvents& events)
{
    // The lock is held across the call so that two threads changing the icon cannot leave the window showing
    // an icon other than the one recorded as shown.
    if (iconId != m_shownIcon) {
        m_shownIcon = iconId;
        events.SetTrayIcon(iconId);
    }
}

} // namespace keyvane::device
