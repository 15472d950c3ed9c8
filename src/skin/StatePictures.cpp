/*
 * Cuts each state picture down to one button's rectangle, reusing the cut-out of an earlier state
 * whose picture is the same image.
 */
#include "skin/StatePictures.h"

#include <array>
#include <utility>

namespace keyvane::skin {

StatePictures CutOut(const StatePictures& pictures, const QRect& rect)
{
    StatePictures cut;
    const std::array<std::pair<const QImage*, QImage*>, 5> faces{{{&pictures.normal, &cut.normal},
                                                                  {&pictures.over, &cut.over},
                                                                  {&pictures.pressed, &cut.pressed},
                                                                  {&pictures.disabled, &cut.disabled},
                                                                  {&pictures.checked, &cut.checked}}};
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto [source, target] = faces[i];
        // An invalid rectangle, such as one of zero width, leaves every state null.
        if (source->isNull() || !rect.isValid())
            continue;
        // Equal cache keys mean the same image data, for example normal and disabled set from one
        // picture; the later state then takes the earlier cut-out instead of cutting again.
        for (std::size_t j = 0; j < i && target->isNull(); ++j) {
            if (faces[j].first->cacheKey() == source->cacheKey())
                *target = *faces[j].second;
        }
        if (target->isNull())
            *target = source->copy(rect);
    }
    return cut;
}

} // namespace keyvane::skin
