/*
 * Shows the current macro's steps from the editor list as a three-column table and passes cell
 * edits to the list's EditStep calls. m_rows is the view's row count and changes only inside reset
 * or insert notifications. Between a list change and the owner's call to Refresh, StepsInserted or
 * StepsRecorded, the view therefore still sees the old count, and data checks both counts.
 * Selection runs both ways: user selections go to the list's SelectStep, and ShowSelectedStep
 * copies the list's selection back under a guard flag. Key names, state texts and drop-down names
 * are cached until RetranslateTexts.
 */
#include "editor/StepListModel.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPalette>

#include <algorithm>

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "macros/MacroEditorList.h"
#include "model/MacroRecord.h"

namespace keyvane::editor {

namespace {

// True for an empty text as well, so an empty delay still reaches EditStepDelay.
bool AllDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

StepListModel::StepListModel(macros::MacroEditorList& list, const i18n::TextSource& texts, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_texts(texts), m_rows(static_cast<int>(list.StepCount()))
{}

int StepListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int StepListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StepListModel::data(const QModelIndex& index, int role) const
{
    // A row the view still knows of may already be gone from the list before the owner's
    // notification arrives.
    if (!index.isValid() || index.row() >= m_rows || static_cast<std::size_t>(index.row()) >= m_list.StepCount())
        return {};
    const model::MacroAction& step = m_list.Steps()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case KeyColumn:
            return KeyName(step.key);
        case StateColumn:
            return StateText(step.state);
        case DelayColumn:
            return QString::number(step.delay);
        }
        break;
    case Qt::EditRole:
        switch (index.column()) {
        case KeyColumn: {
            const model::KeyId id = model::KeyIdOfCode(step.key);
            // A recorded key outside the selectable range gives -1, so the drop-down opens with
            // nothing chosen and setModelData stores nothing.
            return id < model::kSelectableKeyCount ? int(id) : -1;
        }
        case StateColumn:
            return int(step.state);
        case DelayColumn:
            return QString::number(step.delay);
        }
        break;
    case Qt::BackgroundRole:
        if (index.column() == KeyColumn || index.column() == StateColumn)
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        break;
    }
    return {};
}

QVariant StepListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KeyColumn:
        // Header texts are read on each request, so RetranslateTexts only has to announce
        // headerDataChanged.
        return QString::fromStdString(m_texts.Text(i18n::keys::kMacroKeysTishi));
    case StateColumn:
        return QString::fromStdString(m_texts.Text(i18n::keys::kMacroActionTishi));
    case DelayColumn:
        return QString::fromStdString(m_texts.Text(i18n::keys::kMacroDelayMs));
    }
    return {};
}

Qt::ItemFlags StepListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool StepListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // A refused write returns false and emits nothing.
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows)
        return false;
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= m_list.StepCount())
        return false;
    bool changed = false;
    switch (index.column()) {
    case KeyColumn: {
        bool ok = false;
        const int id = value.toInt(&ok);
        if (!ok || id < 0 || id >= static_cast<int>(model::kSelectableKeyCount))
            return false;
        // The list reports whether the key actually changed; choosing the step's own key gives
        // false and no notification.
        changed = m_list.EditStepKey(row, static_cast<model::KeyId>(id));
        break;
    }
    case StateColumn: {
        bool ok = false;
        const int state = value.toInt(&ok);
        if (!ok || (state != model::kStepPress && state != model::kStepRelease))
            return false;
        changed = m_list.EditStepState(row, static_cast<std::uint16_t>(state));
        break;
    }
    case DelayColumn: {
        const QString typed = value.toString();
        if (!AllDigits(typed))
            return false;
        // The list stores its own form of the delay. Per its rules, typing 1234 stores 1230, so
        // the cell must be announced for the view to read the stored value back.
        m_list.EditStepDelay(row, typed.toStdString());
        changed = true; // the cell is written back with the stored value even when it did not change
        break;
    }
    default:
        return false;
    }
    if (changed) {
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        // StepEdited lets the owner mark the editor as changed.
        emit StepEdited(index.row());
    }
    return changed;
}

// ---- keeping up with the editor list -----------------------------------------------------------------------

void StepListModel::Refresh()
{
    beginResetModel();
    m_rows = static_cast<int>(m_list.StepCount());
    endResetModel();
    // A reset drops the view's selection, so the list's selected step is shown again afterwards.
    ShowSelectedStep();
}

void StepListModel::StepsInserted(int first, int count)
{
    const int target = static_cast<int>(m_list.StepCount());
    // Example: with 5 rows known and 8 steps in the list, StepsInserted(2, 3) inserts rows 2 to 4.
    // StepsInserted(2, 2) does not add up to 8 and resets the table instead.
    if (count <= 0 || first < 0 || first > m_rows || m_rows + count != target) {
        // The caller's account does not match the list: show the list as it is.
        Refresh();
        return;
    }
    beginInsertRows({}, first, first + count - 1);
    m_rows += count;
    endInsertRows();
    // The step before the new rows may have a new delay, so its delay cell is refreshed. At row 0
    // there is no such step.
    if (first > 0)
        emit dataChanged(index(first - 1, DelayColumn), index(first - 1, DelayColumn), {Qt::DisplayRole, Qt::EditRole});
    ShowSelectedStep();
}

void StepListModel::StepsAppended(int count)
{
    // Appending is an insertion at the end of the rows the view knows of.
    StepsInserted(m_rows, count);
}

void StepListModel::StepsRecorded()
{
    // The difference between the list and the view is the number of new rows.
    const int added = static_cast<int>(m_list.StepCount()) - m_rows;
    if (added == 0) {
        ShowSelectedStep();
        return;
    }
    const int selected = m_list.SelectedStep();
    // Fewer steps than rows, or no selected step to place new rows by, can only be shown by a
    // reset.
    if (added < 0 || selected < 0) {
        Refresh();
        return;
    }
    // The new rows end at the selected step. Example: three rows added with step 7 selected gives
    // rows 5 to 7.
    StepsInserted(selected - added + 1, added);
}

// ---- selection ---------------------------------------------------------------------------------------------

void StepListModel::BindSelection(QItemSelectionModel* selection)
{
    // Only this model's connections to a previously bound selection model are dropped.
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (!selection)
        return;
    connect(selection, &QItemSelectionModel::selectionChanged, this, &StepListModel::onSelectionChanged);
    // Both signals lead to the same handler, which reads selectedRows rather than the signals'
    // arguments.
    connect(selection, &QItemSelectionModel::currentRowChanged, this, &StepListModel::onSelectionChanged);
    ShowSelectedStep();
}

void StepListModel::onSelectionChanged()
{
    // While ShowSelectedStep updates the selection model, its changes must not be sent back to the
    // list as user choices.
    if (m_showingSelection || !m_selection)
        return;
    const QModelIndexList rows = m_selection->selectedRows();
    // The first selected row becomes the list's selected step; an empty selection passes -1.
    m_list.SelectStep(rows.isEmpty() ? -1 : rows.front().row());
}

void StepListModel::ShowSelectedStep()
{
    const int row = m_list.SelectedStep();
    // A selected step beyond the rows the view knows of is shown as no selection.
    const QModelIndex shown = row >= 0 && row < m_rows ? index(row, KeyColumn) : QModelIndex();
    if (m_selection) {
        m_showingSelection = true;
        if (shown.isValid()) {
            // Selects the whole row and makes it current, replacing any earlier selection.
            m_selection->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            m_selection->clearSelection();
            m_selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        }
        m_showingSelection = false;
    }
    // ShowRow is emitted even without a bound selection model, so the view can still scroll.
    if (shown.isValid())
        emit ShowRow(shown);
}

// ---- texts ---------------------------------------------------------------------------------------------------

QString StepListModel::KeyName(model::KeyCode code) const
{
    // Names are looked up once per key: a recorded macro repeats the same few keys thousands of times.
    auto found = m_keyNames.find(code);
    if (found == m_keyNames.end())
        found = m_keyNames.emplace(code, QString::fromStdString(model::KeyNameOfCode(code, m_texts))).first;
    return found->second;
}

QString StepListModel::StateText(std::uint16_t state) const
{
    // Any state other than release gets the press text.
    const std::size_t which = state == model::kStepRelease ? 1 : 0;
    // An empty entry is a null QString; RetranslateTexts resets the array to nulls so the text is
    // looked up again.
    if (m_stateTexts[which].isNull()) {
        m_stateTexts[which] = QString::fromStdString(
            m_texts.Text(which == 1 ? i18n::keys::kMacroActionRelease : i18n::keys::kMacroActionPress));
    }
    return m_stateTexts[which];
}

const QStringList& StepListModel::SelectableKeyNames() const
{
    // Built on first use and kept until RetranslateTexts clears it; an entry's position is its
    // KeyId.
    if (m_selectableNames.isEmpty()) {
        for (model::KeyId id = 0; id < model::kSelectableKeyCount; ++id)
            m_selectableNames << QString::fromStdString(model::KeyNameOfKeyId(id, m_texts));
    }
    return m_selectableNames;
}

void StepListModel::RetranslateTexts()
{
    m_keyNames.clear();
    m_selectableNames.clear();
    m_stateTexts = {};
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (m_rows > 0)
        emit dataChanged(index(0, KeyColumn), index(m_rows - 1, StateColumn), {Qt::DisplayRole});
}

} // namespace keyvane::editor
