#pragma once

#include <QString>

namespace keyvane::skin {

// What the modal seams (message boxes, file and colour dialogs) do when nothing was queued for them. On the
// offscreen platform nobody can answer a modal window, so an unqueued one ends the process with a message
// naming it instead of blocking for ever; SetStrict() turns the same behaviour on or off elsewhere.
class PromptSeam {
public:
    static bool IsStrict();
    static void SetStrict(bool strict);
    // Ends the process: a test reached a modal window it did not answer.
    [[noreturn]] static void FailUnanswered(const QString& what);
};

} // namespace keyvane::skin
