#pragma once

#include <QAbstractTableModel>

namespace keyvane::i18n {
class TextSource;
}
namespace keyvane::macros {
class MacroEditorList;
}

namespace keyvane::editor {

// The step rows of the current macro as a table: key name, state arrow, delay. The row count is the model's own
// copy, so that rows the recorder has already added can be announced afterwards with StepsInserted (one
// insertion per recorded step instead of a reset). Edits go to the editor list.
class StepRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kKeyColumn, kStateColumn, kDelayColumn, kColumnCount };

    StepRowsModel(macros::MacroEditorList& list, const i18n::TextSource& texts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The rows were changed as a whole (another macro, a move, a deletion): shows them again.
    void Refresh();
    // `count` rows were added to the list at `first`.
    void StepsInserted(int first, int count);
    // One row's texts changed.
    void StepChanged(int row);
    // The column headings of the current language.
    void ApplyTexts();

private:
    macros::MacroEditorList& m_list;
    const i18n::TextSource& m_texts;
    int m_rows = 0;
    QString m_headings[kColumnCount];
};

} // namespace keyvane::editor
