/*
 * One drop-down page, built twice: `which` chooses the list's entries, the prompt's text key and
 * the kind stored. Open clears and refills the list from the current texts and selects the first
 * entry; Load then selects the stored value when it is in range; Result writes the page's kind and
 * the selected index into the record. Load relies on Open having run first, since Open sets the
 * fallback selection.
 */
#include "editor/ChoicePage.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "model/KeyCatalogue.h"
#include "model/SkinControls.h"
#include "skin/ColouredLabel.h"
#include "skin/SkinnedDialog.h"

#include <QComboBox>

namespace keyvane::editor {

namespace ids = model::composite;

// The kind is fixed at construction and never changes.
ChoicePage::ChoicePage(const PageContext& context, Which which, QObject* parent)
    : EditorPage(context, parent), m_which(which),
      m_kind(which == Which::Multimedia ? model::kKindMultimedia : model::kKindKeyboardFunction)
{
    const bool media = which == Which::Multimedia;
    m_label = MakeLabel(media ? ids::kMediaLabel : ids::kFunctionLabel, 10.8);
    m_list = new QComboBox(&context.dialog);
    m_list->setFont(EditorFont(12));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMaxVisibleItems(18);
    Place(m_list, media ? ids::kMediaList : ids::kFunctionList);
    // Starts hidden; the owning editor shows whichever page is current.
    SetShown(false);
}

void ChoicePage::Open(const model::KeyAssignment&)
{
    // The entries are read afresh, so a language change between openings shows.
    m_list->clear();
    const i18n::TextSource& texts = Context().texts;
    if (m_which == Which::Multimedia) {
        for (const model::MultimediaEntry& entry : model::MultimediaList())
            m_list->addItem(QString::fromStdString(model::KeyNameOfCode(entry.key, texts)));
    } else {
        for (int function = 0; function < i18n::keys::kFunctionCount; ++function)
            m_list->addItem(QString::fromStdString(texts.Text(i18n::keys::FunctionDescKey(function))));
    }
    m_list->setCurrentIndex(0);
}

// For example, with the 18 multimedia entries a stored value of 20 is out of range, so index 0,
// set by Open, stays selected.
void ChoicePage::Load(const model::KeyAssignment& stored)
{
    // An entry beyond the list (possible only from a file or the keyboard) leaves the first one chosen.
    if (stored.value < static_cast<std::uint32_t>(m_list->count()))
        m_list->setCurrentIndex(static_cast<int>(stored.value));
}

void ChoicePage::Result(model::KeyAssignment& record, model::KeySlot) const
{
    record.kind = m_kind;
    // currentIndex() is -1 when the list is empty, so the value is clamped to 0.
    record.value = static_cast<std::uint32_t>(std::max(0, m_list->currentIndex()));
}

void ChoicePage::ApplyTexts()
{
    const std::string_view key =
        m_which == Which::Multimedia ? i18n::keys::kMediaEditTishi : i18n::keys::kFunctionTishi;
    m_label->SetText(QString::fromStdString(Context().texts.Text(key)));
}

void ChoicePage::SetShown(bool shown)
{
    m_shown = shown;
    m_list->setVisible(shown);
    // In the macro-only form the prompt label is hidden while the list keeps its visibility.
    m_label->setVisible(shown && !m_macroOnly);
}

} // namespace keyvane::editor
