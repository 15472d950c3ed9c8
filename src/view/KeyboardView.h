#pragma once

#include <QImage>

#include <functional>
#include <map>
#include <utility>

#include "lighting/KeyLights.h"

namespace keyvane::i18n {
class TextSource;
}
namespace keyvane::model {
class WorkingConfig;
}
namespace keyvane::skin {
class ImageButton;
}

namespace keyvane::view {

// The key buttons of the main window as the lighting sees them: the 105 keys, the nine G-keys and Fn. It shows
// per-key colours as colour frames (lighting::KeyLights), and in the colour state (switch state 1) it shows each
// key's light flag of the keyboard's current profile with the colour-state pictures and flips that flag on a
// click. The buttons belong to the window; the view finds them by control id and never creates or deletes them.
class KeyboardView : public lighting::KeyLights {
public:
    using ControlLookup = std::function<skin::ImageButton*(int control)>;

    // What a click on a key, G-key or Fn button does, given the lighting view and the switch state.
    enum class ClickAction {
        Paint,       // the lighting view paints the key (LightingPanelView::PaintKey)
        ToggleLight, // colour state: flip the light flag (ToggleLight)
        OpenEditor,  // function state: open the key-setting editor for the key
        Nothing,     // Fn outside the lighting view
    };

    // The level at which key colours are shown.
    static constexpr int kColourLevel = 50;

    KeyboardView(ControlLookup control, model::WorkingConfig& config, const i18n::TextSource& texts);

    // The colour-state pictures (whole-window pictures: light flag clear, light flag set), when the window has
    // decoded them. Redraws the keys when the colour state is on.
    void SetColourStatePictures(const QImage& flagClear, const QImage& flagSet);

    // ---- lighting::KeyLights ------------------------------------------------------------------------------------
    void ShowColour(int control, lighting::Colour colour) override;
    void ClearLight(int control) override;

    // ---- switch state ---------------------------------------------------------------------------------------------
    // 0 function state, 1 colour state.
    int SwitchState() const { return m_switchState; }
    // Inverts the switch state (the switch button's click).
    void ToggleSwitchState();
    // Sets the switch state, the switch button's text and every key's pictures (0 after every profile change).
    void SetSwitchState(int state);
    // Redraws the colour-state pictures from the light flags of the current profile (after the configuration
    // changed underneath, e.g. a profile was read back or restored).
    void ShowLightFlags();

    // Flips the light flag of a key or G-key in the keyboard's current profile and shows it. False (nothing
    // changed) for Fn, for any other control, or when the current profile is not known.
    bool ToggleLight(int control);
    // The light flag a button shows for the current profile.
    bool LightFlag(int control) const;

    // The click rule of the key buttons: in the lighting view the 105 keys and Fn paint; the G-keys always act as
    // outside it; outside it the colour state flips light flags and the function state opens the editor (Fn does
    // nothing).
    ClickAction ActionFor(int control, bool lightingView) const;

    // The switch button's text for the current state (the window's language texts may change).
    void ApplyLanguageTexts();

private:
    // Index of a button's light word in a profile's records: key position 0-104, G-key g (bank A) -> g; -1 for
    // anything else.
    static int LightIndex(int control);
    void showFlag(int control);

    ControlLookup m_control;
    model::WorkingConfig& m_config;
    const i18n::TextSource& m_texts;
    std::map<int, std::pair<QImage, QImage>> m_flagPictures; // by control: light flag clear, set
    int m_switchState = 0;
};

} // namespace keyvane::view
