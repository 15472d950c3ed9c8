/*
 * Builds the lighting side of the keyboard window once, in an order the parts need, and routes the
 * window's calls to it. The key buttons view comes first because the controller, the per-key
 * colour store and the panel all draw through it. The controller is then told about the user
 * lighting, which shares the controller's state. Reloads, key clicks and restoring the view all
 * ask the panel whether the lighting view is on, and that decides whether the keys show colours or
 * what they do.
 */
#include "view/MainLighting.h"

#include "lighting/LightingController.h"
#include "lighting/UserLighting.h"
#include "skin/SkinnedDialog.h"
#include "storage/PathTable.h"
#include "storage/SettingsStore.h"

namespace keyvane::view {

MainLighting::MainLighting(skin::SkinnedDialog& window, const Services& services)
    : QObject(&window), m_services(services)
{
    m_keys = std::make_unique<KeyboardView>(services.control, services.config, services.texts);
    m_controller = std::make_unique<lighting::LightingController>(services.link, services.texts, *m_keys,
                                                                  services.paths.UserSettingsFile());
    // Made after the controller because it is handed the controller's state. The two paths are
    // where its colours and its template are stored.
    m_user = std::make_unique<lighting::UserLighting>(
        services.link, *m_keys, m_controller->State(),
        lighting::UserLightingPaths{services.paths.UserColourPrefix(),
                                    lighting::UserFilePath(services.paths.ColourTemplatePrefix(), 3)});
    // Linked after both exist, since the user lighting needs the controller's state before the
    // controller can hold it.
    m_controller->AttachUserLighting(m_user.get());
    // The panel is given the window as parent, yet it also uses the controller and the keys, which
    // are owned here.
    m_panel = new LightingPanelView(
        window, {*m_controller, m_user.get(), *m_keys, services.texts, services.control, services.confirmLightingView});
    connect(m_panel, &LightingPanelView::LightingViewChanged, this, &MainLighting::LightingViewChanged);
}

MainLighting::~MainLighting()
{
    // This runs in the destructor body, so it happens before the unique_ptr members are released,
    // which only happens after the body ends.
    delete m_panel; // it works through the controller and the keys, which go with this object
}

void MainLighting::LoadPictures(const QImage& colour0, const QImage& colour1)
{
    m_keys->SetColourStatePictures(colour0, colour1);
    m_panel->LoadPictures();
}

void MainLighting::ApplyLanguageTexts()
{
    m_panel->ApplyLanguageTexts();
    m_keys->ApplyLanguageTexts();
}

void MainLighting::Reload(int profile)
{
    // The profile is set before the reload so the reload reads that profile's lighting. The
    // reload's result is not used.
    m_controller->SetCurrentProfile(profile);
    (void)m_controller->ReloadAfterProfileChange();
    if (!m_panel->LightingViewOn()) {
        // Outside the lighting view the keys show what they do, not their colours.
        lighting::ClearAllLights(*m_keys);
    }
    // Runs in both cases, after any clearing, so the flags are drawn over whatever the keys show.
    m_keys->ShowLightFlags();
    m_panel->Show();
}

void MainLighting::KeyClicked(int control, const std::function<void()>& openEditor)
{
    // The same control can paint, toggle or open the editor depending on whether the lighting view
    // is on. Nothing does nothing.
    switch (m_keys->ActionFor(control, m_panel->LightingViewOn())) {
    case KeyboardView::ClickAction::Paint:
        m_panel->PaintKey(control);
        break;
    case KeyboardView::ClickAction::ToggleLight:
        (void)m_keys->ToggleLight(control);
        break;
    case KeyboardView::ClickAction::OpenEditor:
        openEditor();
        break;
    case KeyboardView::ClickAction::Nothing:
        break;
    }
}

void MainLighting::RestoreLightingView()
{
    // The settings file is read fresh on each call rather than taken from the controller's copy.
    const bool stored = storage::SettingsStore(m_services.paths.UserSettingsFile(), {}).DengCheck();
    // The panel is only switched when it differs from the stored value, so a view that already
    // matches is left alone.
    if (stored != m_panel->LightingViewOn())
        m_panel->ShowLightingView(stored);
}

bool MainLighting::LightingViewOn() const
{
    return m_panel->LightingViewOn();
}

} // namespace keyvane::view
