#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace keyvane::i18n {
class TextSource;
}
namespace keyvane::lighting {
class KeyLights;
class LightingController;
class UserLighting;
} // namespace keyvane::lighting
namespace keyvane::skin {
class BitmapSlider;
class ColourPicker;
class ColouredLabel;
class ImageButton;
class SkinnedDialog;
} // namespace keyvane::skin

namespace keyvane::view {

// The lighting panel of the main window, its report-rate buttons and the lighting-view switch, over a
// LightingController (and the per-key colours of UserLighting). It creates the panel's controls on the window,
// placed by their layout keys and named after them; each control calls one operation of the controller and the
// panel then shows what the controller's Panel() says. The report-rate buttons are the window's own and are
// found by control id.
//
// Pictures are decoded only once LoadPictures() has been called (when the window is first shown), so a program
// that stays in the tray never decodes them.
class LightingPanelView : public QObject {
    Q_OBJECT
public:
    struct Services {
        lighting::LightingController& controller;
        lighting::UserLighting* user; // mode 20's per-key colours; may be null
        lighting::KeyLights& lights;  // the key buttons (KeyboardView)
        const i18n::TextSource& texts;
        std::function<skin::ImageButton*(int control)> control; // the window's report-rate buttons
        // Switching the lighting view on first re-activates the current profile on the keyboard; false refuses
        // (the view stays as it is). Empty: always allowed.
        std::function<bool()> confirmLightingView;
    };

    LightingPanelView(skin::SkinnedDialog& window, Services services);
    ~LightingPanelView() override;

    // Decodes the panel's pictures (through the window's picture cache) and shows them.
    void LoadPictures();
    // Labels, tool-tips and accessible names in the current language; the mode names are refreshed by Show().
    void ApplyLanguageTexts();
    // Brings every control in line with the controller's panel state (and the user-mode state).
    void Show();

    // A key click in the lighting view: paints the key with the current brush when mode 20 is selected.
    // Does nothing outside the lighting view.
    void PaintKey(int control);

    bool LightingViewOn() const;
    // The switch's click: turns the lighting view off, or on when the profile switch is not refused.
    void ToggleLightingView();
    void SetLightingView(bool on);
    // Sets the lighting view without re-activating the profile first: the view as it was left when the program
    // last ran, shown when the keyboard arrives.
    void ShowLightingView(bool on);

    // While the keyboard is being written (an Apply) nothing of the panel may reach it: its controls and the
    // report-rate buttons are disabled until it is unlocked.
    void SetLocked(bool locked);

    // A control of the panel by its layout key (nullptr when there is none).
    QWidget* Control(std::string_view layoutKey) const;

signals:
    // The lighting view was switched. Off: the window redraws the key buttons' labels and checked state from
    // the current profile and re-applies the flip state. On or off: the preview starts or stops.
    void LightingViewChanged(bool on);
    // A control changed the lighting; the preview follows the new state.
    void LightingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename T> T* make(std::string_view key);
    skin::ColouredLabel* makeLabel(std::string_view key);
    skin::ImageButton* makePicture(std::string_view key);
    skin::ColourPicker* makeColourButton(std::string_view key);
    void createControls();
    void connectControls();
    void setTabOrder();
    QImage picture(std::string_view fileName) const;
    void showPicture(skin::ImageButton* button, std::string_view fileName);
    void showUser();
    void applyVisibility();
    void changed();

    skin::SkinnedDialog& m_window;
    Services m_services;
    bool m_picturesLoaded = false;

    std::map<std::string, QWidget*, std::less<>> m_controls;
    std::set<QWidget*> m_omitted; // left out by the skin: hidden and disabled for good
    QComboBox* m_modeSelector = nullptr;
    skin::BitmapSlider* m_brightness = nullptr;
    skin::BitmapSlider* m_speed = nullptr;
    skin::ColouredLabel* m_directionLabel = nullptr;
    skin::ImageButton* m_directionLeft = nullptr;
    skin::ImageButton* m_directionRight = nullptr;
    skin::ColourPicker* m_colourA = nullptr;
    skin::ColourPicker* m_colourB = nullptr;
    skin::ImageButton* m_colourfulA = nullptr;
    skin::ImageButton* m_colourfulB = nullptr;
    std::array<skin::ImageButton*, 4> m_palette{};
    std::array<skin::ImageButton*, 8> m_presets{};
    std::array<QLineEdit*, 3> m_rgb{};
    skin::ColourPicker* m_freeColour = nullptr;
    skin::ColourPicker* m_baseColour = nullptr;
    skin::ImageButton* m_colourBrush = nullptr;
    skin::ImageButton* m_baseBrush = nullptr;
    QComboBox* m_userModes = nullptr;
    skin::ImageButton* m_lightingView = nullptr;
    QLabel* m_hint = nullptr; // shown while the lighting view is off
    std::array<skin::ImageButton*, 4> m_reportRates{};
};

} // namespace keyvane::view
