#pragma once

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
class ButtonLights : public lighting::KeyLights {
public:
    static constexpr int kLevel = 50; // the level every key colour is shown at

    explicit ButtonLights(const std::function<skin::ImageButton*(int control)>& control);

    void ShowColour(int control, lighting::Colour c) override;
    void ClearLight(int control) override;

private:
    skin::ImageButton* buttonOf(int control) const;

    std::array<skin::ImageButton*, lighting::kLightButtonCount> m_buttons{};
};

} // namespace keyvane::view
