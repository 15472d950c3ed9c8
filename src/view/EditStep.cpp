#include "view/EditStep.h"

#include <utility>

namespace keyvane::view {

EditStep::EditStep(Kind kind, EditState before, EditState after, PutBack putBack, int mergeKey)
    : m_kind(kind), m_before(std::move(before)), m_after(std::move(after)), m_putBack(std::move(putBack)),
      m_mergeKey(mergeKey)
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
    return m_mergeKey != 0 ? kMergingId : -1;
}

bool EditStep::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const EditStep*>(other);
    if (next == nullptr || next->m_mergeKey != m_mergeKey || next->m_kind != m_kind)
        return false;
    m_after = next->m_after;
    // A drag that ends where it began, a name typed back to what it was, leave nothing to undo.
    setObsolete(m_after == m_before);
    return true;
}

} // namespace keyvane::view
