/*
 * Gives each key button, then each G-key button found, the caption computed from its assignment
 * record: the marked state, a tool-tip and the same text as its accessible name.
 */
#include "view/KeyCaptions.h"

#include "macros/AssignmentCaption.h"
#include "model/KeyButtons.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/ImageButton.h"

#include <mutex>
#include <string>
#include <vector>

namespace keyvane::view {

void ShowKeyCaptions(const std::function<skin::ImageButton*(int control)>& control, model::WorkingConfig& config,
                     const i18n::TextSource& texts, int profile)
{
    // The lock is held for the whole walk, so every caption reads the same configuration.
    std::lock_guard lock(config.ModelLock());
    const std::vector<model::MacroRecord> noLibrary;
    // Without a block, captions are made against an empty macro library.
    const std::vector<model::MacroRecord>& library = config.HasBlock() ? config.Macros() : noLibrary;
    auto show = [&](skin::ImageButton* button, const std::string& name, int slot) {
        if (button == nullptr) {
            return;
        }
        // An unknown profile gives a default record, so the key shows its own name unmarked.
        const model::KeyAssignment record = profile >= 0 ? config.AssignmentAt(profile, slot) : model::KeyAssignment{};
        const macros::AssignmentCaption caption = macros::CaptionOf(name, record, library, texts);
        const QString tip = QString::fromStdString(caption.toolTip);
        button->SetChecked(caption.marked);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    };
    for (const model::KeyButton& key : model::KeyButtonTable()) {
        show(control(key.control), macros::KeyButtonName(key.key, texts), model::SlotOfCode(key.key));
    }
    const auto& gKeys = model::main_window::kGKeys;
    for (std::size_t g = 0; g < gKeys.size(); ++g) {
        // G-key names count from 1: the first entry of kGKeys is named 1 and its slot comes from
        // GKeyCode(0, 0).
        show(control(gKeys[g]), macros::GKeyButtonName(static_cast<int>(g + 1)),
             model::SlotOfCode(model::GKeyCode(static_cast<unsigned>(g), 0)));
    }
}

} // namespace keyvane::view
