#pragma once

// The names of keys in readable profile files: each catalogued key by its English label (the arrow keys as Up,
// Down, Left and Right, the second Right Shift as "Right Shift (E0)"), the G-keys as G1 .. G18, and any other
// key code as "0x" and three or more hexadecimal digits. Names are unique and are matched without regard to the
// case of ASCII letters.
//
// Reading also takes the names people write: the names the window shows for keys and multimedia keys (from the
// texts of a language), matched without regard to case as well. Writing always uses the file names.

#include "model/KeyCatalogue.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keyvane::i18n {
class TextSource;
}

namespace keyvane::transfer {

// The file name of a key code; never empty.
std::string KeyFileName(model::KeyCode code);

// The key code a file name stands for: a name KeyFileName gives, or a hexadecimal code "0x..." of at most 0xFFFF.
std::optional<model::KeyCode> KeyCodeOfFileName(std::string_view name);

// ASCII letters in lower case; other bytes as they are.
std::string LowerAscii(std::string_view text);

// Of `candidates`, the one nearest to `written` (edit distance, ignoring ASCII case) when it is near enough to be
// a slip of the keyboard; empty otherwise.
std::string NearestName(std::string_view written, const std::vector<std::string>& candidates);

// Every name a file may use for a key, and the other names readers take for it.
class KeyNameBook {
public:
    // File names and codes only.
    KeyNameBook() = default;
    // Also the names `texts` gives the catalogued keys (section TEXT); a name that two keys share, or that is the
    // file name of another key, is left out.
    explicit KeyNameBook(const i18n::TextSource& texts);

    // The key a name stands for: a file name, a code, or a name the window shows.
    std::optional<model::KeyCode> Find(std::string_view name) const;
    // The nearest name a reader takes, for "did you mean"; empty when none is near. With multimediaOnly, only
    // the names of multimedia keys are candidates.
    std::string Suggest(std::string_view written, bool multimediaOnly = false) const;

    // The keys with names, in catalogue order (G-keys last), each with its file name and the other name, if any.
    struct Entry {
        model::KeyCode code;
        std::string fileName;
        std::string shownName; // empty when the window's name is the file name, or unknown
    };
    std::vector<Entry> Entries() const;

private:
    std::unordered_map<std::string, model::KeyCode> m_shown; // lower-case shown names
    std::unordered_map<model::KeyCode, std::string> m_shownOf;
};

} // namespace keyvane::transfer
