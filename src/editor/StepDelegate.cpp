/*
 * Builds the in-place editors of the step table and moves values between them and the model.
 * createEditor picks a combo box for the key and state columns and a digits-only line edit for the
 * delay column. setEditorData fills the editor from the model's EditRole, and setModelData writes
 * it back through the model's setData. The newest step editor is held in a guarded pointer that
 * destroyEditor clears, so FinishEditing can commit and close it from outside the view. Combo
 * boxes commit on the first choice instead of waiting for focus to leave.
 */
#include "editor/StepDelegate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "editor/StepListModel.h"
#include "model/MacroRecord.h"

namespace keyvane::editor {

// Only a reference to the model is kept; it supplies the drop-down entries.
StepDelegate::StepDelegate(const StepListModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

QWidget* StepDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    switch (index.column()) {
    case StepListModel::KeyColumn:
    case StepListModel::StateColumn: {
        auto* combo = new QComboBox(parent);
        // The key drop-down lists names in KeyId order, so an entry's row is the KeyId. The state
        // drop-down puts press at row 0 and release at row 1, matching the EditRole state numbers
        // that setEditorData uses as the row.
        if (index.column() == StepListModel::KeyColumn) {
            combo->setObjectName(QStringLiteral("stepKeyEditor"));
            combo->addItems(m_model.SelectableKeyNames());
        } else {
            combo->setObjectName(QStringLiteral("stepStateEditor"));
            combo->addItems({m_model.StateText(model::kStepPress), m_model.StateText(model::kStepRelease)});
        }
        // Choosing an entry ends the edit at once, as a drop-down list does.
        auto* self = const_cast<StepDelegate*>(this);
        // activated fires only on a user choice, not when setEditorData sets the current index, so
        // filling the editor does not commit it.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
        });
        editor = combo;
        break;
    }
    case StepListModel::DelayColumn: {
        // A running recorder stops before the delay can be typed.
        emit const_cast<StepDelegate*>(this)->DelayEditStarting();
        auto* line = new QLineEdit(parent);
        line->setObjectName(QStringLiteral("stepDelayEditor"));
        // The pattern also accepts an empty text, which is passed on as it is.
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
        line->setMaxLength(kMaxDelayDigits);
        editor = line;
        break;
    }
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // Only the three step columns' editors are tracked; any other column returned above without
    // being recorded.
    m_openEditor = editor;
    return editor;
}

void StepDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The EditRole value is the row to preselect. A key that is not selectable gives -1, which
        // leaves no entry chosen.
        combo->setCurrentIndex(index.data(Qt::EditRole).toInt());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
        // Selecting the whole delay lets the first keystroke replace it.
        line->selectAll();
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void StepDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // No entry chosen (a key that is not selectable and left alone): nothing to store.
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentIndex(), Qt::EditRole);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // The typed text goes to the model unchanged; the model refuses non-digits and the list
        // stores its own form of the value.
        model->setData(index, line->text(), Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

void StepDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // The drop-downs need more room than the narrow columns give; they open at the cell and may be wider.
    QRect rect = option.rect;
    // Example: a 60-pixel key cell whose drop-down hints at 140 pixels gets a 140-pixel editor
    // starting at the cell's left edge. The line edit keeps the cell's size.
    if (qobject_cast<QComboBox*>(editor))
        rect.setWidth(std::max(rect.width(), editor->sizeHint().width()));
    editor->setGeometry(rect);
    (void)index;
}

void StepDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // The pointer is cleared only when the tracked editor is the one destroyed, so closing an
    // older editor does not forget a newer one.
    if (m_openEditor == editor)
        m_openEditor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void StepDelegate::FinishEditing()
{
    // Copied first because handling closeEditor can reach destroyEditor, which resets m_openEditor
    // during the emit.
    QWidget* editor = m_openEditor;
    if (!editor)
        return;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_openEditor = nullptr;
}

} // namespace keyvane::editor
