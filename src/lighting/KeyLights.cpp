/*
 * Walks LightButtons() in order and clears each control's light.
 */
#include "lighting/KeyLights.h"

#include "lighting/LightButtons.h"

namespace keyvane::lighting {

void ClearAllLights(KeyLights& lights)
{
    for (const LightButton& button : LightButtons())
        lights.ClearLight(button.control);
}

} // namespace keyvane::lighting
