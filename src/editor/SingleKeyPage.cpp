/*
 * Implements the single-key page of the composite editor. The page has a read-only box for the
 * captured key, two check boxes choosing key or pointer mode, and a list of five pointer actions.
 * Its state is m_kind, m_captured and m_pointerMode. Open resets that state, Load fills it from a
 * stored assignment, HandleKey and the check boxes change it, and Result turns it back into an
 * assignment for a slot. showMode keeps the check boxes and the enabled controls matching
 * m_pointerMode.
 */
#include "editor/SingleKeyPage.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "macros/MacroRecorder.h"
#include "model/SkinControls.h"
#include "skin/ColouredLabel.h"
#include "skin/SkinnedDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace keyvane::editor {

namespace ids = model::composite;

namespace {

// Print Screen is captured on any key event, not only on press; see HandleKey.
constexpr model::KeyCode kPrintScreen = 0x137;

QString qtText(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

SingleKeyPage::SingleKeyPage(const PageContext& context, QObject* parent) : EditorPage(context, parent)
{
    QWidget* dialog = &context.dialog;
    m_prompt = MakeLabel(ids::kSingleKeyLabel, 10.8);

    m_keyBox = new QLineEdit(dialog);
    m_keyBox->setReadOnly(true);
    m_keyBox->setFocusPolicy(Qt::NoFocus);
    m_keyBox->setFont(EditorFont(18));
    m_keyBox->setAlignment(Qt::AlignCenter);
    Place(m_keyBox, ids::kCapturedKey);

    // The check boxes' own texts stay empty: their labels are separate controls.
    m_keyMode = new QCheckBox(dialog);
    m_keyMode->setFocusPolicy(Qt::NoFocus);
    Place(m_keyMode, ids::kKeyMode);
    m_keyModeLabel = MakeLabel(ids::kKeyModeLabel);
    m_pointerModeBox = new QCheckBox(dialog);
    m_pointerModeBox->setFocusPolicy(Qt::NoFocus);
    Place(m_pointerModeBox, ids::kPointerMode);
    m_pointerModeLabel = MakeLabel(ids::kPointerModeLabel);

    m_pointerList = new QComboBox(dialog);
    m_pointerList->setFont(EditorFont(12));
    m_pointerList->setFocusPolicy(Qt::NoFocus);
    Place(m_pointerList, ids::kPointerList);
    for (const std::string_view key :
         {i18n::keys::kIdsKeyboardMouLeft, i18n::keys::kIdsKeyboardMouRight, i18n::keys::kIdsKeyboardMouMiddle,
          i18n::keys::kIdsKeyboardRollUp, i18n::keys::kIdsKeyboardRollDown}) {
        m_pointerList->addItem(qtText(context.texts.Text(key)));
    }
    m_pointerList->setCurrentIndex(0);

    // Either box sets the kind to single key. Because showMode re-checks the box of the current
    // mode, clicking a checked box never leaves both unchecked.
    connect(m_keyMode, &QCheckBox::clicked, this, [this] { ShowKeyMode(); });
    connect(m_pointerModeBox, &QCheckBox::clicked, this, [this] { ShowPointerMode(); });
    // The page starts hidden and in key mode.
    showMode(false);
    SetShown(false);
}

void SingleKeyPage::Open(const model::KeyAssignment&)
{
    // Open clears the page; the stored value is applied only by Load.
    m_kind = model::kKindDefault;
    m_captured = 0;
    m_keyBox->clear();
    m_pointerList->setCurrentIndex(0);
    showMode(false);
}

void SingleKeyPage::Load(const model::KeyAssignment& stored)
{
    // Any kind other than single key becomes the default kind, yet m_captured still takes the raw
    // stored value.
    m_kind = stored.kind == model::kKindSingleKey ? model::kKindSingleKey : model::kKindDefault;
    m_captured = static_cast<model::KeyCode>(stored.value);
    m_keyBox->clear();
    if (stored.kind == model::kKindSingleKey) {
        // A stored value equal to an entry of kPointerCodes selects that list entry and switches
        // to pointer mode instead of naming a key.
        for (std::size_t i = 0; i < kPointerCodes.size(); ++i) {
            if (m_captured == kPointerCodes[i]) {
                m_pointerList->setCurrentIndex(static_cast<int>(i));
                showMode(true);
                return;
            }
        }
        if (m_captured != 0)
            m_keyBox->setText(qtText(model::KeyNameOfCode(m_captured, Context().texts)));
    }
    showMode(false);
}

void SingleKeyPage::Result(model::KeyAssignment& record, model::KeySlot slot) const
{
    record.kind = m_kind;
    record.value = 0;
    if (m_kind != model::kKindSingleKey)
        return;
    if (m_pointerMode) {
        const int entry = m_pointerList->currentIndex();
        // An index outside 0-4, such as -1 when nothing is selected, falls back to the first
        // entry.
        record.value = kPointerCodes[static_cast<std::size_t>(entry >= 0 && entry < 5 ? entry : 0)];
        return;
    }
    // When the kind falls back to the default below, the value still carries the captured code.
    record.value = m_captured;
    // Nothing captured, or a key given its own function: the key keeps what it does.
    if (m_captured == 0 || model::SlotOfCode(m_captured) == slot)
        record.kind = model::kKindDefault;
}

void SingleKeyPage::ApplyTexts()
{
    const i18n::TextSource& texts = Context().texts;
    m_prompt->SetText(qtText(texts.Text(i18n::keys::kSingleStatic)));
    m_keyModeLabel->SetText(qtText(texts.Text(i18n::keys::kIdsMacroKbKey)));
    m_pointerModeLabel->SetText(qtText(texts.Text(i18n::keys::kIdsMacroMouKey)));
}

void SingleKeyPage::SetShown(bool shown)
{
    m_shown = shown;
    // The prompt is handled separately because its visibility also depends on m_macroOnly.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_keyBox, m_keyMode, m_keyModeLabel, m_pointerModeBox,
                                                           m_pointerModeLabel, m_pointerList}) {
        widget->setVisible(shown);
    }
    m_prompt->setVisible(shown && !m_macroOnly);
}

bool SingleKeyPage::HandleKey(unsigned nativeScanCode, bool release, bool autoRepeat)
{
    const model::KeyCode code = macros::CodeOfKeyMessage(nativeScanCode);
    // Returning false lets these events through unswallowed.
    if (code == model::kNoKey || model::IsMultimediaKey(code))
        return false; // they keep working
    const bool super = code == macros::kLeftSuperKey || code == macros::kRightSuperKey || code == 0x15D;
    // In pointer mode, other keys are still swallowed (true below) but not captured.
    const bool keyMode = !m_pointerMode;
    // The Super and menu keys are captured in either mode, as the keyboard grab hands them to us alone.
    if ((keyMode || super) && ((!release && !autoRepeat) || code == kPrintScreen))
        capture(code);
    return true;
}

void SingleKeyPage::capture(model::KeyCode code)
{
    // Capturing also sets the kind, so any captured key makes Result produce a single-key
    // assignment, and Changed announces it.
    m_captured = code;
    m_keyBox->setText(qtText(model::KeyNameOfCode(code, Context().texts)));
    m_kind = model::kKindSingleKey;
    emit Changed();
}

void SingleKeyPage::Clear()
{
    // Only a single-key assignment is cleared. m_captured keeps its last code, but Result ignores
    // it once the kind is the default.
    if (m_kind != model::kKindSingleKey)
        return;
    m_keyBox->clear();
    m_kind = model::kKindDefault;
    showMode(false);
}

void SingleKeyPage::ShowKeyMode()
{
    m_kind = model::kKindSingleKey;
    showMode(false);
}

void SingleKeyPage::ShowPointerMode()
{
    m_kind = model::kKindSingleKey;
    showMode(true);
}

void SingleKeyPage::showMode(bool pointer)
{
    // Keeps the two boxes mutually exclusive and enables only the control that belongs to the
    // mode.
    m_pointerMode = pointer;
    m_keyBox->setEnabled(!pointer);
    m_pointerList->setEnabled(pointer);
    m_keyMode->setChecked(!pointer);
    m_pointerModeBox->setChecked(pointer);
}

} // namespace keyvane::editor
