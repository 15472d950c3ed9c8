#include "view/ButtonLights.h"

#include <QColor>

#include "skin/ImageButton.h"

namespace keyvane::view {

ButtonLights::ButtonLights(const std::function<skin::ImageButton*(int control)>& control)
{
    const lighting::LightButtonList& buttons = lighting::LightButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        m_buttons[i] = control ? control(buttons[i].control) : nullptr;
}

skin::ImageButton* ButtonLights::buttonOf(int control) const
{
    const int index = lighting::LightButtonIndex(control);
    return index < 0 ? nullptr : m_buttons[static_cast<std::size_t>(index)];
}

void ButtonLights::ShowColour(int control, lighting::Colour c)
{
    if (skin::ImageButton* button = buttonOf(control))
        button->SetColour(QColor(lighting::Red(c), lighting::Green(c), lighting::Blue(c)), kLevel, true);
}

void ButtonLights::ClearLight(int control)
{
    if (skin::ImageButton* button = buttonOf(control)) {
        button->SetColour(button->FrameColour(), button->ColourLevel(), false);
        button->SetChecked(false);
    }
}

} // namespace keyvane::view
