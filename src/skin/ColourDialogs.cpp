/*
 * Answers colour requests from a queue of prepared answers before falling back to Qt's colour
 * dialog. The queue is one process-wide deque behind a mutex, filled by SetNextColour, emptied by
 * ResetForTests and consumed in the order it was filled.
 */
#include "skin/ColourDialogs.h"

#include <QColorDialog>

#include <deque>
#include <mutex>

#include "skin/PromptSeam.h"

namespace keyvane::skin {

namespace {

struct SeamState {
    std::mutex mutex;
    std::deque<std::optional<QColor>> colours;
};

SeamState& State()
{
    static SeamState state;
    return state;
}

} // namespace

std::optional<QColor> ColourDialogs::GetColour(QWidget* parent, const QColor& initial, const QString& title)
{
    {
        // The lock covers only the queue and is released before any dialog opens, so a modal
        // dialog never holds it.
        std::lock_guard lock(State().mutex);
        if (!State().colours.empty()) {
            std::optional<QColor> colour = State().colours.front();
            State().colours.pop_front();
            return colour;
        }
    }
    if (PromptSeam::IsStrict())
        PromptSeam::FailUnanswered(QStringLiteral("colour dialog \"%1\"").arg(title));
    const QColor chosen = QColorDialog::getColor(initial, parent, title);
    // The invalid colour Qt returns for a cancelled dialog becomes nullopt.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

void ColourDialogs::SetNextColour(std::optional<QColor> colour)
{
    std::lock_guard lock(State().mutex);
    State().colours.push_back(colour);
}

void ColourDialogs::ResetForTests()
{
    std::lock_guard lock(State().mutex);
    State().colours.clear();
}

} // namespace keyvane::skin
