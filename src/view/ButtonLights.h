#pragma once

#include <QRect>
#include <QTimer>

#include <array>
#include <functional>

#include "lighting/KeyLights.h"
#include "lighting/LightButtons.h"

namespace keyvane::skin {
class ImageButton;
}

namespace keyvane::view {

// The lights of the key buttons, G-keys and Fn drawn as the buttons' colour frames. The buttons are looked up
// once, when the lights are made; a control without a button (or that shows no light) is ignored.
//
// Lights set one after the other (a preview frame recolours up to 115 buttons) are repainted together: the
// window repaints the area around all of them once, when control returns to the event loop. Asking Qt for a
// hundred separate small repaints costs about twice as much.
class ButtonLights : public lighting::KeyLights {
public:
    static constexpr int kLevel = 50; // the level every key colour is shown at

    explicit ButtonLights(const std::function<skin::ImageButton*(int control)>& control);

    void ShowColour(int control, lighting::Colour c) override;
    void ClearLight(int control) override;

    // Repaints the buttons changed since the last repaint now instead of from the event loop.
    void Repaint();

private:
    skin::ImageButton* buttonOf(int control) const;
    void changed(skin::ImageButton& button);

    std::array<skin::ImageButton*, lighting::kLightButtonCount> m_buttons{};
    QWidget* m_window = nullptr; // where the area to repaint lies
    QRect m_pending;             // in the window's coordinates
    QTimer m_repaint;
};

} // namespace keyvane::view
