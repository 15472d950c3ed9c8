#pragma once

// What a key button shows of its assignment: a marked look for any key that does something other than its own
// function, and a tool-tip that names the key and, for a remapped key, what it does now ("A – reassigned (single
// key: B)"). The keyboard view and the editor use the same rule, so a user sees at a glance which keys are remapped.

#include "model/KeyAssignment.h"
#include "model/KeyCatalogue.h"
#include "model/MacroRecord.h"

#include <span>
#include <string>

namespace keyvane::i18n {
class TextSource;
}

namespace keyvane::macros {

struct AssignmentCaption {
    bool marked = false;
    std::string toolTip; // UTF-8
};

// `name` is the button's own name (the key's name, or "G1".."G9"); `library` resolves the macro of kind 4.
AssignmentCaption CaptionOf(const std::string& name, const model::KeyAssignment& record,
                            std::span<const model::MacroRecord> library, const i18n::TextSource& texts);

// The name of a key button (KeyNameOfCode) or of G-key button g (1-9, the same in both banks).
std::string KeyButtonName(model::KeyCode code, const i18n::TextSource& texts);
std::string GKeyButtonName(int g);

} // namespace keyvane::macros
