#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <unordered_map>

#include "model/KeyCatalogue.h"

class QItemSelectionModel;

namespace keyvane::i18n {
class TextSource;
}

namespace keyvane::macros {
class MacroEditorList;
}

namespace keyvane::editor {

// The step list of the macro page: one row per step of the editor list's current macro, with the key's name,
// the press/release text and the delay. Edits go through the editor list (so its rules apply: selectable keys
// only, delays rounded down to 10 ms and held at 40 000 with its message) and the cell shows what was stored.
//
// The model does not own the steps; after the editor list changed them the owner tells the model: Refresh()
// after list operations (select a macro, delete, clear, move, load), StepsInserted() after the recorder added
// rows, so that recording thousands of steps never resets the whole view.
class StepListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { KeyColumn, StateColumn, DelayColumn, ColumnCount };
    // Widths of the three columns in pixels.
    static constexpr std::array<int, ColumnCount> kColumnWidths{60, 60, 70};

    // `list` and `texts` must outlive the model.
    StepListModel(macros::MacroEditorList& list, const i18n::TextSource& texts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the cell texts. Edit: the KeyId of the key (-1 for a key that is not selectable), the state
    // (0 press, 1 release) and the delay's digits. Background: the key and state cells take the grey-text colour.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Key column: a KeyId 0-110. State column: 0 or 1. Delay column: digits only (anything else is refused).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // ---- keeping up with the editor list -------------------------------------------------------------------
    // The whole step list changed (another macro, steps deleted, cleared or moved).
    void Refresh();
    // `count` rows were inserted at `first`; the row before them may have a new delay (the recorder moves the
    // pause before an event onto the step before it).
    void StepsInserted(int first, int count);
    void StepInserted(int row) { StepsInserted(row, 1); }
    // `count` rows were appended at the end.
    void StepsAppended(int count);
    // After the recorder handled a key: whatever it added lies directly before and at the list's selected row
    // (it inserts after the selection and selects the new row). Does nothing when no row was added.
    void StepsRecorded();

    // ---- selection -------------------------------------------------------------------------------------------
    // The view's selection model: a row the user selects becomes the list's selected step, and the list's
    // selection is shown in it after every update above.
    void BindSelection(QItemSelectionModel* selection);
    // Shows the list's selected step in the bound selection model and announces it (ShowRow) for scrolling.
    void ShowSelectedStep();

    // ---- texts -------------------------------------------------------------------------------------------------
    QString KeyName(model::KeyCode code) const;
    QString StateText(std::uint16_t state) const;
    // The names of the selectable keys, KeyId 0-110 in order (the entries of the key drop-down).
    const QStringList& SelectableKeyNames() const;
    // The language changed: forget the cached names and show the new texts.
    void RetranslateTexts();

    macros::MacroEditorList& List() const { return m_list; }

signals:
    // The user changed a cell (the editor is then changed).
    void StepEdited(int row);
    // The row selected in the list; the view scrolls it into view.
    void ShowRow(const QModelIndex& index);

private:
    void onSelectionChanged();

    macros::MacroEditorList& m_list;
    const i18n::TextSource& m_texts;
    QPointer<QItemSelectionModel> m_selection;
    bool m_showingSelection = false;
    // The rows the view knows of; changes only inside the begin/end pairs of the model's notifications.
    int m_rows = 0;
    mutable std::unordered_map<model::KeyCode, QString> m_keyNames;
    mutable QStringList m_selectableNames;
    mutable std::array<QString, 2> m_stateTexts;
};

} // namespace keyvane::editor
