#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace keyvane::editor {

class StepListModel;

// The in-place editors of the step list: a drop-down of the selectable keys on the key column (the step's own
// key preselected), a drop-down of press and release on the state column, and a line edit that takes digits only
// on the delay column. A drop-down commits as soon as an entry is chosen.
class StepDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `model` gives the entries' texts; it must outlive the delegate.
    explicit StepDelegate(const StepListModel& model, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // An in-place edit is open.
    bool IsEditing() const { return !m_openEditor.isNull(); }
    // Ends an open edit and keeps its value (the editor's Apply does this before it commits).
    void FinishEditing();

    // Longest delay text the line edit takes (the list holds typed delays at 40 000 anyway).
    static constexpr int kMaxDelayDigits = 9;

signals:
    // A delay edit is about to open: a running recorder must stop first.
    void DelayEditStarting();

private:
    const StepListModel& m_model;
    mutable QPointer<QWidget> m_openEditor;
};

} // namespace keyvane::editor
