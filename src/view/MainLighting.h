#pragma once

#include "view/KeyboardView.h"
#include "view/LightingPanelView.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

namespace keyvane::device {
class CommandLink;
}
namespace keyvane::lighting {
class LightingController;
class UserLighting;
} // namespace keyvane::lighting
namespace keyvane::storage {
class PathTable;
}

namespace keyvane::view {

// The lighting side of the keyboard view, composed once: the key buttons as lights (KeyboardView), the lighting
// controller with mode 20's per-key colours, and the panel in the middle of the window. The window forwards its
// events here and asks what a key click does.
class MainLighting : public QObject {
    Q_OBJECT

public:
    struct Services {
        device::CommandLink& link;
        model::WorkingConfig& config;
        const i18n::TextSource& texts;
        const storage::PathTable& paths;
        std::function<skin::ImageButton*(int control)> control;
        std::function<bool()> confirmLightingView; // see LightingPanelView::Services
    };

    MainLighting(skin::SkinnedDialog& window, const Services& services);
    ~MainLighting() override;

    KeyboardView& Keys() { return *m_keys; }
    LightingPanelView& Panel() { return *m_panel; }
    lighting::LightingController& Controller() { return *m_controller; }
    // Mode 20's per-key colours.
    lighting::UserLighting* User() { return m_user.get(); }
    const lighting::UserLighting* User() const { return m_user.get(); }

    void LoadPictures(const QImage& colour0, const QImage& colour1);
    void ApplyLanguageTexts();
    // Reads the lighting of `profile` from the keyboard and shows it (arrival, a notification, a profile switch).
    void Reload(int profile);
    // Turns the lighting view on or off as the user settings file says it was left (the keyboard's arrival).
    void RestoreLightingView();
    // A click on a key, G-key or Fn button: paints it, flips its light flag, or calls `openEditor`.
    void KeyClicked(int control, const std::function<void()>& openEditor);
    bool LightingViewOn() const;

signals:
    void LightingViewChanged(bool on);

private:
    Services m_services;
    std::unique_ptr<KeyboardView> m_keys;
    std::unique_ptr<lighting::LightingController> m_controller;
    std::unique_ptr<lighting::UserLighting> m_user;
    LightingPanelView* m_panel = nullptr; // a child of the window
};

} // namespace keyvane::view
