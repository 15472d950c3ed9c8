/*
 * Shared helpers of the editor's pages: a control gets the layout key of its id as its object name
 * and is placed on the dialog by that key, and labels get the editor's text colour and, when
 * asked, the editor's font.
 */
#include "editor/EditorPage.h"

#include "model/SkinControls.h"
#include "skin/ColouredLabel.h"
#include "skin/SkinnedDialog.h"

#include <QFont>
#include <QWidget>

namespace keyvane::editor {

void EditorPage::Place(QWidget* widget, int id) const
{
    const std::string_view key = model::composite::LayoutKey(id);
    widget->setObjectName(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
    m_context.dialog.Place(widget, key);
}

skin::ColouredLabel* EditorPage::MakeLabel(int id, double points) const
{
    auto* label = new skin::ColouredLabel(&m_context.dialog);
    label->SetTextColour(kEditorTextColour);
    // Zero or a negative size leaves the label's font untouched.
    if (points > 0)
        label->setFont(EditorFont(points));
    Place(label, id);
    return label;
}

QFont EditorFont(double points)
{
    QFont font(QString::fromLatin1(kEditorFontFace));
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace keyvane::editor
