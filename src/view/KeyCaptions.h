#pragma once

#include <functional>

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

// Shows on every key button and G-key button of the keyboard view what its record of `profile` makes it do: the
// marked look of a remapped key and a tool-tip (and accessible name) saying what it does now. With no known
// profile (-1) every key shows its own name, unmarked. `control` finds a button by its control id (nullptr when
// the view has none). Takes the model lock.
void ShowKeyCaptions(const std::function<skin::ImageButton*(int control)>& control, model::WorkingConfig& config,
                     const i18n::TextSource& texts, int profile);

} // namespace keyvane::view
