#pragma once

#include "lighting/Colour.h"

namespace keyvane::lighting {

// The lights of the on-screen key buttons, as the keyboard view draws them. The lighting code tells it what to
// show; the view implements it over its buttons, tests record the calls.
class KeyLights {
public:
    virtual ~KeyLights() = default;
    // Colour frame on, in colour `c`, at the view's lighting level.
    virtual void ShowColour(int control, Colour c) = 0;
    // Colour frame off and the button unchecked.
    virtual void ClearLight(int control) = 0;
};

// Clears every button that shows lights: the 105 keys, the nine G-keys and Fn.
void ClearAllLights(KeyLights& lights);

} // namespace keyvane::lighting
