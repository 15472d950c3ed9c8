/*
 * Shows per-key colours as skin buttons' colour frames and batches their repaints. Buttons are
 * resolved once at construction, and the window of the first one found is kept. Each recolour goes
 * through changed, which unites the button's area into one pending rectangle and starts a
 * zero-interval single-shot timer. When that timer fires, or Repaint is called directly, the
 * rectangle is repainted once and reset.
 */
#include "view/ButtonLights.h"

#include <QColor>

#include "skin/ImageButton.h"

namespace keyvane::view {

ButtonLights::ButtonLights(const std::function<skin::ImageButton*(int control)>& control)
{
    const lighting::LightButtonList& buttons = lighting::LightButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // An empty lookup leaves every slot null, so every light is ignored.
        m_buttons[i] = control ? control(buttons[i].control) : nullptr;
        if (m_buttons[i] != nullptr && m_window == nullptr)
            m_window = m_buttons[i]->window();
    }
    m_repaint.setSingleShot(true);
    m_repaint.setInterval(0);
    QObject::connect(&m_repaint, &QTimer::timeout, [this] { Repaint(); });
}

skin::ImageButton* ButtonLights::buttonOf(int control) const
{
    const int index = lighting::LightButtonIndex(control);
    // Controls outside the light-button list give a negative index and so no button.
    return index < 0 ? nullptr : m_buttons[static_cast<std::size_t>(index)];
}

void ButtonLights::ShowColour(int control, lighting::Colour c)
{
    if (skin::ImageButton* button = buttonOf(control)) {
        button->SetColour(QColor(lighting::Red(c), lighting::Green(c), lighting::Blue(c)), kLevel, true, false);
        changed(*button);
    }
}

void ButtonLights::ClearLight(int control)
{
    if (skin::ImageButton* button = buttonOf(control)) {
        button->SetColour(button->FrameColour(), button->ColourLevel(), false, false);
        button->SetChecked(false, false);
        changed(*button);
    }
}

void ButtonLights::changed(skin::ImageButton& button)
{
    if (m_window == nullptr || button.window() != m_window) {
        button.update(); // a button outside the window the lights were made for repaints alone
        return;
    }
    m_pending |= QRect(button.mapTo(m_window, QPoint(0, 0)), button.size());
    if (!m_repaint.isActive())
        m_repaint.start();
}

void ButtonLights::Repaint()
{
    m_repaint.stop();
    if (m_window != nullptr && m_pending.isValid())
        m_window->update(m_pending);
    m_pending = QRect();
}

} // namespace keyvane::view
