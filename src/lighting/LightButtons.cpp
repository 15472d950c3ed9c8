/*
 * Builds two tables once, on first use, and shares them. The first lists the light buttons: key
 * buttons in KeyButtonTable order, then the G-keys, then Fn. The second maps each control number
 * back to its position in that list.
 */
#include "lighting/LightButtons.h"

#include "model/KeyButtons.h"

namespace keyvane::lighting {

namespace {

// Only controls from 1000 to 1199 can be indexed. LightButtonIndex returns -1 for any control
// outside that window.
constexpr int kControlBase = 1000;
constexpr int kControlSpan = 200;

struct Tables {
    LightButtonList buttons{};
    // An int8 is enough because there are only 115 buttons. Offsets that no button uses stay at
    // -1.
    std::array<std::int8_t, kControlSpan> indexOfControl{};

    Tables()
    {
        const auto keys = model::KeyButtonTable();
        for (int i = 0; i < kKeyButtonCount; ++i)
            buttons[static_cast<std::size_t>(i)] = {keys[static_cast<std::size_t>(i)].control,
                                                    keys[static_cast<std::size_t>(i)].colourSlot};
        for (int g = 0; g < kGKeyCount; ++g) {
            const std::uint16_t control = kGKeyButtons[static_cast<std::size_t>(g)];
            // G-keys and Fn are not in the key table, so their colour slot is looked up by control
            // number.
            buttons[static_cast<std::size_t>(kFirstGKeyIndex + g)] = {control, model::ColourSlotOfButton(control)};
        }
        buttons[kFnIndex] = {model::kFnButtonControl, model::ColourSlotOfButton(model::kFnButtonControl)};

        indexOfControl.fill(-1);
        for (int i = 0; i < kLightButtonCount; ++i) {
            const int offset = buttons[static_cast<std::size_t>(i)].control - kControlBase;
            // If two buttons share a control, the later index wins.
            if (offset >= 0 && offset < kControlSpan)
                indexOfControl[static_cast<std::size_t>(offset)] = static_cast<std::int8_t>(i);
        }
    }
};

const Tables& tables()
{
    // A function-local static is built once, on first call, and C++ makes that initialisation
    // thread-safe.
    static const Tables instance;
    return instance;
}

} // namespace

const LightButtonList& LightButtons()
{
    return tables().buttons;
}

int LightButtonIndex(int control)
{
    const int offset = control - kControlBase;
    if (offset < 0 || offset >= kControlSpan)
        return -1;
    return tables().indexOfControl[static_cast<std::size_t>(offset)];
}

} // namespace keyvane::lighting
