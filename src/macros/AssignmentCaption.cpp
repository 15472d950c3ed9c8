/*
 * Builds what a key button shows of its assignment, a marked flag and a tool-tip, plus the button
 * names that start the tool-tip. A default assignment leaves the bare name unmarked. Every other
 * kind marks the button and appends a localized prompt. Known kinds then add the target's name and
 * a closing parenthesis.
 */
#include "macros/AssignmentCaption.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "storage/TextEncoding.h"

namespace keyvane::macros {

std::string KeyButtonName(model::KeyCode code, const i18n::TextSource& texts)
{
    return model::KeyNameOfCode(code, texts);
}

std::string GKeyButtonName(int g)
{
    // 3 gives "G3". No range is checked.
    return "G" + std::to_string(g);
}

AssignmentCaption CaptionOf(const std::string& name, const model::KeyAssignment& record,
                            std::span<const model::MacroRecord> library, const i18n::TextSource& texts)
{
    namespace keys = i18n::keys;
    AssignmentCaption caption;
    caption.toolTip = name;
    // A key keeping its own function stays unmarked, and its tool-tip is just its name.
    if (record.kind == model::kKindDefault) {
        return caption;
    }
    caption.marked = true;
    caption.toolTip += texts.Text(keys::kKeyPromptSet);
    switch (record.kind) {
    case model::kKindSingleKey:
        caption.toolTip += texts.Text(keys::kKeyPromptSingle) +
                           model::KeyNameOfCode(static_cast<model::KeyCode>(record.value), texts) + ")";
        break;
    case model::kKindPlayMacro: {
        std::string macro;
        // This is a linear search by id, and the first match wins. An id not in the library leaves
        // the macro name empty.
        for (const model::MacroRecord& candidate : library) {
            if (candidate.id == record.value) {
                macro = storage::Utf16ToUtf8(candidate.Name());
                break;
            }
        }
        caption.toolTip += texts.Text(keys::kKeyPromptMacro) + macro + ")";
        break;
    }
    case model::kKindMultimedia: {
        // An entry the list does not have (only from files or the keyboard) has no name.
        const auto list = model::MultimediaList();
        const std::string entry =
            record.value < list.size() ? model::KeyNameOfCode(list[record.value].key, texts) : std::string();
        caption.toolTip += texts.Text(keys::kKeyPromptMedia) + entry + ")";
        break;
    }
    case model::kKindKeyboardFunction: {
        // A function number beyond the known count gets an empty name instead of a lookup.
        const std::string function = record.value < model::kKeyboardFunctionCount
                                         ? model::KeyboardFunctionName(record.value, texts)
                                         : std::string();
        caption.toolTip += texts.Text(keys::kKeyPromptFunction) + function + ")";
        break;
    }
    // Any other kind keeps the mark and the set prompt, with no target and no closing parenthesis.
    default:
        break;
    }
    return caption;
}

} // namespace keyvane::macros
