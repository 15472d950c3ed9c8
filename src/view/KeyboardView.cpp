/*
 * Maps the main window's key, G-key and Fn buttons onto the lighting and light-flag model. Buttons
 * are found through the lookup on every call, and colours go to their frames. Light flags are read
 * from the current profile's record at the button's light index and drawn with pictures cut from
 * the whole-window images. The switch state decides how flags are drawn and, together with the
 * lighting view, what a click does.
 */
#include "view/KeyboardView.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "lighting/LightButtons.h"
#include "model/KeyButtons.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/ImageButton.h"
#include "skin/StatePictures.h"

#include <QColor>
#include <QString>

namespace keyvane::view {

namespace {

QColor qtColour(lighting::Colour c)
{
    return QColor(lighting::Red(c), lighting::Green(c), lighting::Blue(c));
}

// Returns the 0-based position of control in kGKeys, or -1 when it is not a G-key.
int gKeyNumber(int control)
{
    const auto& gKeys = model::main_window::kGKeys;
    for (std::size_t g = 0; g < gKeys.size(); ++g) {
        if (gKeys[g] == control)
            return static_cast<int>(g);
    }
    return -1;
}

} // namespace

KeyboardView::KeyboardView(ControlLookup control, model::WorkingConfig& config, const i18n::TextSource& texts)
    : m_control(std::move(control)), m_config(config), m_texts(texts)
{}

void KeyboardView::SetColourStatePictures(const QImage& flagClear, const QImage& flagSet)
{
    // Each button keeps the part under it; the whole pictures are not held.
    m_flagPictures.clear();
    for (const lighting::LightButton& light : lighting::LightButtons()) {
        if (const skin::ImageButton* button = m_control(light.control)) {
            // Only the normal and over pictures are filled, each cut to the button's geometry.
            const skin::StatePictures cut = skin::CutOut({flagClear, flagSet, {}, {}, {}}, button->geometry());
            m_flagPictures[light.control] = {cut.normal, cut.over};
        }
    }
    ShowLightFlags();
}

void KeyboardView::ShowColour(int control, lighting::Colour colour)
{
    if (skin::ImageButton* button = m_control(control))
        button->SetColour(qtColour(colour), kColourLevel, true);
}

void KeyboardView::ClearLight(int control)
{
    if (skin::ImageButton* button = m_control(control)) {
        button->SetColour(button->FrameColour(), button->ColourLevel(), false);
        button->SetChecked(false);
    }
}

int KeyboardView::LightIndex(int control)
{
    // G-keys are checked before Fn and the key table: the third G-key maps to index 2, the same
    // word as the key at position 2.
    if (const int g = gKeyNumber(control); g >= 0)
        return g; // bank A: G-key g shares the light word of record g
    if (control == model::kFnButtonControl)
        return -1;
    const model::KeyButton* key = model::KeyButtonOfControl(static_cast<unsigned>(control));
    return key != nullptr ? key->position : -1;
}

bool KeyboardView::LightFlag(int control) const
{
    const int profile = m_config.CachedProfile();
    const int index = LightIndex(control);
    // With no known profile or no light word, the flag reads as clear.
    if (profile < 0 || index < 0)
        return false;
    return m_config.AssignmentAt(profile, index).light != 0;
}

void KeyboardView::showFlag(int control)
{
    skin::ImageButton* button = m_control(control);
    if (button == nullptr)
        return;
    const auto pictures = m_flagPictures.find(control);
    // Without cut pictures the button gets empty images, but still receives the switch state and
    // the flag.
    if (pictures == m_flagPictures.end())
        button->SetColourStatePictures({}, {}, m_switchState == 1, LightFlag(control));
    else
        button->SetColourStatePictures(pictures->second.first, pictures->second.second, m_switchState == 1,
                                       LightFlag(control));
}

void KeyboardView::ShowLightFlags()
{
    for (const lighting::LightButton& button : lighting::LightButtons()) {
        // Fn has no light word, so it is skipped.
        if (button.control != model::kFnButtonControl)
            showFlag(button.control);
    }
}

void KeyboardView::ToggleSwitchState()
{
    SetSwitchState(m_switchState == 0 ? 1 : 0);
}

void KeyboardView::SetSwitchState(int state)
{
    // Any value other than 1 falls back to the function state 0.
    m_switchState = state == 1 ? 1 : 0;
    ApplyLanguageTexts();
    ShowLightFlags();
}

void KeyboardView::ApplyLanguageTexts()
{
    if (skin::ImageButton* button = m_control(model::main_window::kSwitch)) {
        const std::string text =
            m_texts.Text(m_switchState == 1 ? i18n::keys::kMainSwitchColorText : i18n::keys::kMainSwitchFunctionText);
        button->setText(QString::fromStdString(text));
    }
}

bool KeyboardView::ToggleLight(int control)
{
    const int profile = m_config.CachedProfile();
    const int index = LightIndex(control);
    // The flags are redrawn only when WorkingConfig::ToggleLight reports a change.
    if (profile < 0 || index < 0 || !m_config.ToggleLight(profile, index))
        return false;
    // A G-key and the key at the same position share their light word: both show the change.
    ShowLightFlags();
    return true;
}

KeyboardView::ClickAction KeyboardView::ActionFor(int control, bool lightingView) const
{
    const bool gKey = gKeyNumber(control) >= 0;
    // The order matters: Fn is settled first and unknown controls do nothing. A G-key passes the
    // lighting-view test, so in the colour state it toggles its flag even there.
    if (control == model::kFnButtonControl)
        return lightingView ? ClickAction::Paint : ClickAction::Nothing;
    if (!gKey && model::KeyButtonOfControl(static_cast<unsigned>(control)) == nullptr)
        return ClickAction::Nothing;
    if (lightingView && !gKey)
        return ClickAction::Paint;
    return m_switchState == 1 ? ClickAction::ToggleLight : ClickAction::OpenEditor;
}

} // namespace keyvane::view
