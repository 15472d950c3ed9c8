#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyvane::i18n {

// How the core reaches the user. The desktop program shows message boxes with the language texts; the
// command-line tool prints them on stderr and answers Yes/No questions from its --yes flag. Keys are text keys
// of the language file; `args` fill a key whose text is a format (numbers are passed as decimal text).
class Prompts {
public:
    virtual ~Prompts() = default;
    // A message with an OK button; returns when the user has seen it.
    virtual void Show(std::string_view textKey, const std::vector<std::string>& args = {}) = 0;
    // A Yes/No question with No preselected; true for Yes.
    virtual bool Ask(std::string_view textKey, const std::vector<std::string>& args = {}) = 0;
    // The reason for the message `textKey` has gone: where messages stay on screen, close it.
    virtual void Dismiss(std::string_view /*textKey*/) {}
};

} // namespace keyvane::i18n
