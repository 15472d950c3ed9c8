#include "view/EditStep.h"

#include <utility>

namespace keyvane::view {

EditStep::EditStep(Kind kind, EditState before, EditState after, PutBack putBack, int dragSerial)
    : m_kind(kind), m_before(std::move(before)), m_after(std::move(after)), m_putBack(std::move(putBack)),
      m_dragSerial(dragSerial)
{}

void EditStep::undo()
{
    m_putBack(m_before);
}

void EditStep::redo()
{
    if (!m_pushed) {
        m_pushed = true; // pushed after the edit was made
        return;
    }
    m_putBack(m_after);
}

int EditStep::id() const
{
    return m_dragSerial != 0 ? kSliderDragId : -1;
}

bool EditStep::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const EditStep*>(other);
    if (next == nullptr || next->m_dragSerial != m_dragSerial || next->m_kind != m_kind)
        return false;
    m_after = next->m_after;
    // A drag that ends where it began leaves nothing to undo.
    setObsolete(m_after == m_before);
    return true;
}

} // namespace keyvane::view
