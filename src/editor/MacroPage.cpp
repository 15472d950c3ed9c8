/*
 * Runs the editor's macro page: a combo box to pick and rename macros, a table of the current
 * macro's steps, the loop count, the record-delay check box and the memory meter, all working on
 * one shared MacroEditorList. Each control changes the list first and then calls back into the
 * page: fillMacroBox rebuilds the combo box, showCurrentMacro reloads the loop count and steps,
 * and afterEdit re-enables buttons, refreshes the meter and turns the list's changed flag into a
 * single Changed signal. Open reloads the list and resets the first-visit flag, so it comes before
 * Load and FirstVisit.
 */
#include "editor/MacroPage.h"

#include "editor/MacroMemoryMeter.h"
#include "editor/StepDelegate.h"
#include "editor/StepListModel.h"
#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "macros/MacroEditorList.h"
#include "macros/MacroRecorder.h"
#include "model/MacroRecord.h"
#include "model/SkinControls.h"
#include "skin/ColouredLabel.h"
#include "skin/ImageButton.h"
#include "skin/SkinnedDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>

namespace keyvane::editor {

namespace ids = model::composite;

namespace {

QString qtText(const std::string& text)
{
    return QString::fromStdString(text);
}

// The name is kept as UTF-16 and converted without re-encoding.
QString nameOf(const model::MacroRecord& macro)
{
    const std::u16string name = macro.Name();
    return QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
}

// The step buttons, enabled exactly while a macro is current.
constexpr int kStepButtons[] = {ids::kRecord, ids::kDeleteStep, ids::kClearSteps, ids::kStepTop,
                                ids::kStepUp, ids::kStepDown,   ids::kStepBottom};

// Room for the delay column's heading in either language ("Retardo (ms)").
constexpr int kDelayColumnWidth = 96;

} // namespace

// Builds and places every control on the dialog and wires its signals; the buttons come from the
// parts and must contain every id used below, since button() uses at().
MacroPage::MacroPage(const PageContext& context, const Parts& parts, QObject* parent)
    : EditorPage(context, parent), m_parts(parts)
{
    QWidget* dialog = &context.dialog;
    m_nameLabel = MakeLabel(ids::kMacroNameLabel, 10.8);

    m_macroBox = new QComboBox(dialog);
    m_macroBox->setEditable(true);
    m_macroBox->setInsertPolicy(QComboBox::NoInsert);
    m_macroBox->setFont(EditorFont(12));
    // The typed name can never exceed what a macro record holds.
    m_macroBox->lineEdit()->setMaxLength(static_cast<int>(model::kMaxMacroNameLength));
    Place(m_macroBox, ids::kMacroList);

    m_model = new StepListModel(parts.list, context.texts, this);
    m_steps = new QTableView(dialog);
    m_steps->setModel(m_model);
    m_delegate = new StepDelegate(*m_model, this);
    m_steps->setItemDelegate(m_delegate);
    m_steps->setFont(EditorFont(8));
    m_steps->setShowGrid(true);
    m_steps->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_steps->setSelectionMode(QAbstractItemView::SingleSelection);
    m_steps->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    m_steps->verticalHeader()->hide();
    m_steps->verticalHeader()->setDefaultSectionSize(18);
    m_steps->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(m_steps, ids::kStepList);
    // The state and delay columns keep their widths (the delay's wider, for its heading); the key column takes
    // the rest, so the list never scrolls sideways.
    m_steps->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_steps->horizontalHeader()->setStretchLastSection(false);
    m_steps->horizontalHeader()->setSectionResizeMode(StepListModel::KeyColumn, QHeaderView::Stretch);
    m_steps->setColumnWidth(StepListModel::StateColumn, StepListModel::kColumnWidths[StepListModel::StateColumn]);
    m_steps->setColumnWidth(StepListModel::DelayColumn, kDelayColumnWidth);
    // The model follows the table's selection, so step commands act on the selected row.
    m_model->BindSelection(m_steps->selectionModel());
    connect(m_model, &StepListModel::ShowRow, m_steps, [this](const QModelIndex& index) { m_steps->scrollTo(index); });
    connect(m_model, &StepListModel::StepEdited, this, [this] { afterEdit(); });
    // Editing a delay while recording stops the recorder first.
    connect(m_delegate, &StepDelegate::DelayEditStarting, this, &MacroPage::StopRecording);

    m_recordDelay = new QCheckBox(dialog);
    m_recordDelay->setFocusPolicy(Qt::NoFocus);
    Place(m_recordDelay, ids::kRecordDelay);
    m_recordDelayLabel = MakeLabel(ids::kRecordDelayLabel);
    m_loopLabel = MakeLabel(ids::kLoopCountLabel);
    m_loopBox = new QLineEdit(dialog);
    m_loopBox->setMaxLength(3);
    // Only digits can be typed, at most three; EditLoopCount below may still correct the value.
    m_loopBox->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_loopBox));
    Place(m_loopBox, ids::kLoopCount);

    m_meter = new MacroMemoryMeter(context.texts, dialog);
    Place(m_meter, ids::kMacroMemory);

    macros::MacroEditorList& list = m_parts.list;
    // Ignored while fillMacroBox rebuilds the box, for no selection, and for the macro that is
    // already current, so that only a real choice by the user reloads the steps.
    connect(m_macroBox, &QComboBox::currentIndexChanged, this, [this](int position) {
        if (m_filling || position < 0 || position == m_parts.list.CurrentMacro())
            return;
        m_parts.list.SelectMacro(position);
        showCurrentMacro();
    });
    connect(m_macroBox->lineEdit(), &QLineEdit::textEdited, this, &MacroPage::renameFromBox);
    // The list returns the loop count as it accepts it; the box is rewritten only when that
    // differs, so the cursor is not moved while the text is valid.
    connect(m_loopBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString corrected = qtText(m_parts.list.EditLoopCount(text.toStdString()));
        if (corrected != text)
            m_loopBox->setText(corrected);
        afterEdit();
    });
    // The recorder decides the new state; the box is checked only when it reports 1.
    connect(m_recordDelay, &QCheckBox::clicked, this, [this] {
        const int on = m_parts.recorder.ToggleRecordDelay(m_parts.settings, Context().texts);
        m_recordDelay->setChecked(on == 1);
    });

    connect(button(ids::kAddMacro), &QAbstractButton::clicked, this, [this, &list] {
        list.AddMacro();
        fillMacroBox();
        showCurrentMacro();
    });
    // When no macro could be deleted, the box and steps are left as they are.
    connect(button(ids::kDeleteMacro), &QAbstractButton::clicked, this, [this, &list] {
        if (list.DeleteMacro()) {
            fillMacroBox();
            showCurrentMacro();
        }
    });
    connect(button(ids::kRecord), &QAbstractButton::clicked, this, &MacroPage::ToggleRecording);
    connect(button(ids::kDeleteStep), &QAbstractButton::clicked, this, [this, &list] {
        if (list.DeleteStep()) {
            m_model->Refresh();
            afterEdit();
        }
    });
    connect(button(ids::kClearSteps), &QAbstractButton::clicked, this, [this, &list] {
        if (list.ClearSteps()) {
            m_model->Refresh();
            afterEdit();
        }
    });
    // Each move button is paired with its move; the loop connects all four the same way.
    const std::pair<int, macros::MacroEditorList::StepMove> moves[] = {
        {ids::kStepTop, macros::MacroEditorList::StepMove::Top},
        {ids::kStepUp, macros::MacroEditorList::StepMove::Up},
        {ids::kStepDown, macros::MacroEditorList::StepMove::Down},
        {ids::kStepBottom, macros::MacroEditorList::StepMove::Bottom}};
    for (const auto& [id, move] : moves) {
        // The move is copied into the lambda, as the binding itself goes out of scope when the
        // loop ends.
        connect(button(id), &QAbstractButton::clicked, this, [this, &list, move = move] {
            if (list.MoveStep(move)) {
                m_model->Refresh();
                // Focus goes back to the table so the moved row stays visibly selected.
                m_steps->setFocus();
                afterEdit();
            }
        });
    }
    // The page starts hidden until the dialog shows it.
    SetShown(false);
}

MacroPage::~MacroPage() = default;

skin::ImageButton* MacroPage::button(int id) const
{
    return m_parts.buttons.at(id);
}

void MacroPage::Open(const model::KeyAssignment& stored)
{
    m_stored = stored;
    m_firstVisit = true;
    // Recording stops before the list is reloaded, so no key is recorded into a replaced macro.
    m_parts.recorder.Stop();
    m_parts.list.LoadEditorList();
    m_recordDelay->setChecked(m_parts.recorder.ReadRecordDelay(m_parts.settings, Context().texts) == 1);
    fillMacroBox();
    showCurrentMacro();
    // Opening is not an edit: the flag set by loading is cleared so Apply stays disabled.
    m_parts.list.SetChanged(false);
}

void MacroPage::Load(const model::KeyAssignment& stored)
{
    macros::MacroEditorList& list = m_parts.list;
    if (list.MacroCount() == 0)
        return;
    // A value of 0 names no macro; an id the list does not know also falls back to the first
    // macro.
    const int found = stored.value != 0 ? list.FindMacro(stored.value) : -1;
    list.SelectMacro(found >= 0 ? found : 0);
    fillMacroBox();
    showCurrentMacro();
}

// Runs once per opening: when the stored record names no macro in its low 16 bits, the first macro
// is made current.
void MacroPage::FirstVisit()
{
    if (!m_firstVisit)
        return;
    m_firstVisit = false;
    if ((m_stored.value & 0xFFFF) == 0 && m_parts.list.MacroCount() > 0) {
        m_parts.list.SelectMacro(0);
        fillMacroBox();
        showCurrentMacro();
    }
}

// Without macros the key goes back to its default; otherwise it plays the current macro's id (0
// when none is current), with the loop count in aux. The slot does not affect the result.
void MacroPage::Result(model::KeyAssignment& record, model::KeySlot) const
{
    const macros::MacroEditorList& list = m_parts.list;
    if (list.MacroCount() == 0) {
        record.kind = model::kKindDefault;
        record.value = 0;
        return;
    }
    record.kind = model::kKindPlayMacro;
    const int current = list.CurrentMacro();
    record.value = current >= 0 ? list.MacroAt(static_cast<std::size_t>(current)).id : 0;
    record.aux = static_cast<std::uint16_t>(list.LoopCountValue());
}

void MacroPage::ApplyTexts()
{
    const i18n::TextSource& texts = Context().texts;
    m_nameLabel->SetText(qtText(texts.Text(i18n::keys::kMacroNameSetting)));
    m_recordDelayLabel->SetText(qtText(texts.Text(i18n::keys::kRecordDelay)));
    m_loopLabel->SetText(qtText(texts.Text(i18n::keys::kMacroCycles)));
    const std::pair<int, std::string_view> steps[] = {
        {ids::kStepTop, i18n::keys::kATop},       {ids::kStepUp, i18n::keys::kAUp},
        {ids::kStepDown, i18n::keys::kADown},     {ids::kStepBottom, i18n::keys::kABottom},
        {ids::kDeleteStep, i18n::keys::kADelete}, {ids::kClearSteps, i18n::keys::kAClear}};
    for (const auto& [id, key] : steps) {
        const QString text = qtText(texts.Text(key));
        button(id)->setText(text);
        button(id)->setToolTip(text);
    }
    button(ids::kRecord)
        ->setText(qtText(texts.Text(IsRecording() ? i18n::keys::kMacroActionStopRecord : i18n::keys::kARecord)));
    m_model->RetranslateTexts();
    m_meter->ApplyTexts();
}

// Hides or shows the page's own controls and its nine buttons; the meter is recomputed on showing,
// as the capacity may have changed meanwhile.
void MacroPage::SetShown(bool shown)
{
    m_shown = shown;
    for (QWidget* widget : std::initializer_list<QWidget*>{m_nameLabel, m_macroBox, m_steps, m_recordDelay,
                                                           m_recordDelayLabel, m_loopLabel, m_loopBox, m_meter}) {
        widget->setVisible(shown);
    }
    for (int id : {ids::kAddMacro, ids::kDeleteMacro, ids::kRecord, ids::kDeleteStep, ids::kClearSteps, ids::kStepTop,
                   ids::kStepUp, ids::kStepDown, ids::kStepBottom}) {
        button(id)->setVisible(shown);
    }
    if (shown)
        UpdateMeter();
}

// m_filling keeps currentIndexChanged from selecting macros while the box is rebuilt. With no
// current macro the index is -1 and the edit text is emptied.
void MacroPage::fillMacroBox()
{
    const macros::MacroEditorList& list = m_parts.list;
    m_filling = true;
    m_macroBox->clear();
    for (std::size_t i = 0; i < list.MacroCount(); ++i)
        m_macroBox->addItem(nameOf(list.MacroAt(i)));
    m_macroBox->setCurrentIndex(list.CurrentMacro());
    if (list.CurrentMacro() < 0)
        m_macroBox->setEditText(QString());
    m_filling = false;
}

void MacroPage::showCurrentMacro()
{
    m_loopBox->setText(qtText(m_parts.list.LoopCountText()));
    m_model->Refresh();
    afterEdit();
}

// Step buttons need a current macro; adding, deleting and choosing macros are locked while
// recording.
void MacroPage::updateButtons()
{
    const bool current = m_parts.list.CurrentMacro() >= 0;
    for (int id : kStepButtons)
        button(id)->setEnabled(current);
    const bool recording = IsRecording();
    button(ids::kAddMacro)->setEnabled(!recording);
    button(ids::kDeleteMacro)->setEnabled(!recording);
    m_macroBox->setEnabled(!recording);
}

// The list's changed flag is cleared each time, so every edit emits Changed exactly once.
void MacroPage::afterEdit()
{
    updateButtons();
    UpdateMeter();
    if (m_parts.list.IsChanged()) {
        m_parts.list.SetChanged(false);
        emit Changed();
    }
}

// Without a capacity callback the capacity is 0, which the meter shows as unknown.
void MacroPage::UpdateMeter()
{
    m_meter->SetUse(MacroMemoryUseOf(m_parts.list, m_parts.capacity ? m_parts.capacity() : 0));
}

// Renames the current macro as the user types. When renaming adds a macro (the list had none), the
// box is rebuilt, which clears its text, so the typed text and cursor are put back before the
// steps are shown.
void MacroPage::renameFromBox(const QString& text)
{
    macros::MacroEditorList& list = m_parts.list;
    const std::size_t before = list.MacroCount();
    const std::u16string name(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
    list.RenameMacro(name);
    if (list.MacroCount() != before) {
        // The first macro was made under the typed name.
        const int cursor = m_macroBox->lineEdit()->cursorPosition();
        fillMacroBox();
        m_macroBox->setEditText(text);
        m_macroBox->lineEdit()->setCursorPosition(cursor);
        showCurrentMacro();
        return;
    }
    const int current = list.CurrentMacro();
    if (current >= 0) {
        // The entry shows the text as typed, the cursor stays where the user types.
        const int cursor = m_macroBox->lineEdit()->cursorPosition();
        // Changing the current item's text is guarded so the box's index signal does not reselect
        // the macro.
        m_filling = true;
        m_macroBox->setItemText(current, text);
        m_filling = false;
        m_macroBox->lineEdit()->setText(text);
        m_macroBox->lineEdit()->setCursorPosition(cursor);
    }
    afterEdit();
}

bool MacroPage::IsRecording() const
{
    return m_parts.recorder.IsRunning();
}

// The record button's text and checked state follow what the recorder reports after toggling, and
// the macro controls are locked or unlocked to match.
void MacroPage::ToggleRecording()
{
    m_parts.recorder.ToggleRecording(m_parts.list);
    const bool recording = IsRecording();
    skin::ImageButton* record = button(ids::kRecord);
    record->setText(
        qtText(Context().texts.Text(recording ? i18n::keys::kMacroActionStopRecord : i18n::keys::kMacroActionRecord)));
    record->SetChecked(recording);
    updateButtons();
    emit RecordingChanged(recording);
}

void MacroPage::StopRecording()
{
    if (IsRecording())
        ToggleRecording();
}

// Passes a captured key to the recorder; only when it added a step is the table told and the edit
// reported. The return value tells the key filter to swallow the key.
bool MacroPage::HandleRecordKey(unsigned nativeScanCode, bool release, bool autoRepeat)
{
    macros::MacroEditorList& list = m_parts.list;
    const std::size_t before = list.StepCount();
    const bool swallow =
        m_parts.recorder.HandleKey(nativeScanCode, release, autoRepeat) == macros::MacroRecorder::KeyAction::Swallow;
    if (list.StepCount() != before) {
        m_model->StepsRecorded();
        afterEdit();
    }
    return swallow;
}

// Ends any step edit still open in the table so its value reaches the list before it is read.
void MacroPage::CommitPendingEdit()
{
    m_delegate->FinishEditing();
}

} // namespace keyvane::editor
