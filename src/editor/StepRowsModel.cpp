/*
 * Shows the editor list's current steps as a table of key name, a press or release arrow, and
 * delay, and sends cell edits to the list's EditStep calls. m_rows is the view's row count. It
 * starts at zero, so no rows appear until Refresh sets it to the list's count or StepsInserted
 * adds to it. data checks both it and the list before reading a step. Column headings are cached
 * in m_headings by ApplyTexts, which the constructor calls once.
 */
#include "editor/StepRowsModel.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "macros/MacroEditorList.h"
#include "model/KeyCatalogue.h"

#include <QGuiApplication>
#include <QPalette>

namespace keyvane::editor {

StepRowsModel::StepRowsModel(macros::MacroEditorList& list, const i18n::TextSource& texts, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_texts(texts)
{
    // Fills the headings before the view first asks for them.
    ApplyTexts();
}

int StepRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int StepRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant StepRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || static_cast<std::size_t>(index.row()) >= m_list.StepCount())
        return {};
    const model::MacroAction& step = m_list.Steps()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case kKeyColumn:
            return QString::fromStdString(model::KeyNameOfCode(step.key, m_texts));
        case kStateColumn:
            // A press shows a down arrow and any other state an up arrow led by two spaces; the
            // edit role gets the same text.
            return step.state == model::kStepPress ? QStringLiteral("\u2193") : QStringLiteral("  \u2191");
        case kDelayColumn:
            return QString::number(step.delay);
        default:
            return {};
        }
    }
    // Key and state cells get the palette's disabled window colour; the delay cell keeps the
    // default background.
    if (role == Qt::BackgroundRole && index.column() != kDelayColumn)
        return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Window);
    return {};
}

QVariant StepRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Headings come from the cache, so a language change shows only after ApplyTexts. Other roles
    // and the vertical header fall to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return m_headings[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StepRowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool StepRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || static_cast<std::size_t>(index.row()) >= m_list.StepCount())
        return false;
    const auto row = static_cast<std::size_t>(index.row());
    bool changed = false;
    switch (index.column()) {
    case kKeyColumn:
        // The variant is read as a KeyId number; the list decides whether the key changes.
        changed = m_list.EditStepKey(row, static_cast<model::KeyId>(value.toUInt()));
        break;
    case kStateColumn:
        // Any non-zero value is stored as state 1.
        changed = m_list.EditStepState(row, static_cast<std::uint16_t>(value.toUInt() == 0 ? 0 : 1));
        break;
    case kDelayColumn:
        m_list.EditStepDelay(row, value.toString().toStdString());
        // Reported as changed even when the stored delay stays the same, since the list may store
        // a value other than the typed text.
        changed = true;
        break;
    default:
        break;
    }
    // The edited cell is announced whether or not anything changed, so the view reads back what
    // the list stored.
    emit dataChanged(index, index);
    return changed;
}

void StepRowsModel::Refresh()
{
    beginResetModel();
    m_rows = static_cast<int>(m_list.StepCount());
    endResetModel();
}

void StepRowsModel::StepsInserted(int first, int count)
{
    // A zero or negative count announces nothing.
    if (count <= 0)
        return;
    beginInsertRows({}, first, first + count - 1);
    m_rows += count;
    endInsertRows();
}

void StepRowsModel::StepChanged(int row)
{
    // Rows outside the known range are ignored.
    if (row >= 0 && row < m_rows)
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void StepRowsModel::ApplyTexts()
{
    m_headings[kKeyColumn] = QString::fromStdString(m_texts.Text(i18n::keys::kMacroKeysTishi));
    m_headings[kStateColumn] = QString::fromStdString(m_texts.Text(i18n::keys::kMacroActionTishi));
    m_headings[kDelayColumn] = QString::fromStdString(m_texts.Text(i18n::keys::kMacroDelayMs));
    // Tells the view to repaint all three headings.
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

} // namespace keyvane::editor
