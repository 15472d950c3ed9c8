/*
 * Runs the key editor dialog: the constructor builds the skinned buttons and the four pages, and
 * each opening goes through prepare, which copies the key's stored record, opens every page on it
 * and shows the page its kind selects. Page buttons switch pages and mark the editor changed;
 * Apply commits the macro library copy, then writes one record under the model lock. Every close
 * path ends in done, which stops the recorder and the key capture. m_open, m_page, m_macroOnly and
 * the macro page's recording state together decide whether key events are swallowed.
 */
#include "editor/CompositeEditor.h"

#include "editor/ChoicePage.h"
#include "editor/EditorPlacement.h"
#include "editor/KeyEventFilter.h"
#include "editor/MacroMemoryMeter.h"
#include "editor/MacroPage.h"
#include "editor/OnScreenKeyboard.h"
#include "editor/SingleKeyPage.h"
#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "macros/MacroEditorList.h"
#include "macros/MacroRecorder.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/ColouredLabel.h"
#include "skin/ImageButton.h"
#include "storage/PathTable.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <mutex>

namespace keyvane::editor {

namespace ids = model::composite;
using skin::ImageButton;

namespace {

QString qtText(const std::string& text)
{
    return QString::fromStdString(text);
}

// Button texts: white, orange under the mouse, a lighter orange pressed, grey when disabled.
const std::array<QColor, ImageButton::kTextStateCount> kButtonTextColours{
    QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0x82, 0x00), QColor(0xFF, 0x9B, 0x04), QColor(0x7F, 0x7F, 0x7F),
    QColor(0xFF, 0xFF, 0xFF)};

// Buttons whose picture carries a glyph at its left end: their text starts after it.
constexpr int kGlyphTextMargin = 30;

constexpr int kPageButtons[] = {ids::kSingleKeyPage, ids::kMacroPage, ids::kMediaPage, ids::kFunctionPage};
// Buttons drawn into the macro page's picture set.
constexpr int kMacroSetButtons[] = {ids::kAddMacro,   ids::kDeleteMacro, ids::kRecord,
                                    ids::kDeleteStep, ids::kClearSteps,  ids::kStepTop,
                                    ids::kStepUp,     ids::kStepDown,    ids::kStepBottom};
// Buttons that take the second macro set in the macro-only form.
constexpr int kMacroFormButtons[] = {ids::kSingleKeyPage, ids::kMediaPage, ids::kFunctionPage, ids::kClear,
                                     ids::kTitlePicture};

} // namespace

// The list, recorder and on-screen keyboard are owned here; the key filter hands every key it sees
// to HandleKey, which decides whether it is swallowed.
CompositeEditor::CompositeEditor(const Services& services, QWidget* parent)
    : skin::SkinnedDialog(parent), m_services(services),
      m_list(std::make_unique<macros::MacroEditorList>(services.config, services.texts, services.prompts)),
      m_recorder(std::make_unique<macros::MacroRecorder>()), m_osk(std::make_unique<OnScreenKeyboard>(services.prompts))
{
    m_keys = new KeyEventFilter(this);
    m_keys->SetSwallow([this](unsigned nativeScanCode, bool release, bool autoRepeat) {
        return HandleKey(nativeScanCode, release, autoRepeat);
    });
    setObjectName(QStringLiteral("compositeEditor"));
    setModal(true);
    setUp();
}

CompositeEditor::~CompositeEditor() = default;

// Registers the button under its id in m_buttons, so Button(id) finds it later; Button returns
// nullptr for an id never added.
ImageButton* CompositeEditor::addButton(int id)
{
    auto* button = new ImageButton(this);
    const std::string_view key = ids::LayoutKey(id);
    button->setObjectName(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
    button->setFocusPolicy(Qt::NoFocus);
    Place(button, key);
    m_buttons[id] = button;
    return button;
}

ImageButton* CompositeEditor::Button(int id) const
{
    const auto found = m_buttons.find(id);
    return found != m_buttons.end() ? found->second : nullptr;
}

void CompositeEditor::setUp()
{
    SetLayoutFile(QString::fromStdString(m_services.paths.CompositeSkinFile().string()));
    // The background fixes the window's size, which the placement needs before the first showing.
    LoadSkin();
    for (const model::SkinControl& control : ids::kButtons)
        addButton(control.id);
    // These two show pictures only and take no clicks.
    Button(ids::kPagePicture)->setEnabled(false);
    Button(ids::kTitlePicture)->setEnabled(false);

    const QString face = QString::fromLatin1(kEditorFontFace);
    for (int id :
         {ids::kSingleKeyPage, ids::kMacroPage, ids::kMediaPage, ids::kFunctionPage, ids::kDeleteStep, ids::kClearSteps,
          ids::kStepTop, ids::kStepUp, ids::kStepDown, ids::kStepBottom, ids::kOk, ids::kCancel, ids::kApply}) {
        Button(id)->SetTextStyle(false, 9, face, kButtonTextColours);
    }
    Button(ids::kRecord)->SetTextStyle(false, 8, face, kButtonTextColours);
    // The page buttons carry no glyph in their pictures (but in the macro form, where their texts are empty).
    for (int id : {ids::kRecord, ids::kDeleteStep, ids::kClearSteps, ids::kStepTop, ids::kStepUp, ids::kStepDown,
                   ids::kStepBottom, ids::kOk, ids::kCancel, ids::kApply}) {
        Button(id)->SetTextMargins(QMargins(kGlyphTextMargin, 0, 4, 0));
    }

    m_title = new skin::ColouredLabel(this);
    m_title->SetTextColour(kEditorTextColour);
    m_title->setFont(EditorFont(10.8));
    m_title->setObjectName(QString::fromLatin1(ids::LayoutKey(ids::kTitle).data()));
    Place(m_title, ids::LayoutKey(ids::kTitle));

    const PageContext context{*this, m_services.texts};
    m_single = new SingleKeyPage(context, this);
    // The macro page shares the button map, macro list and recorder, so it can drive the macro
    // buttons made above.
    m_macro = new MacroPage(
        context, MacroPage::Parts{*m_list, *m_recorder, m_services.settings, m_buttons, m_services.macroCapacity},
        this);
    m_media = new ChoicePage(context, ChoicePage::Which::Multimedia, this);
    m_function = new ChoicePage(context, ChoicePage::Which::Function, this);
    for (EditorPage* page : std::initializer_list<EditorPage*>{m_single, m_macro, m_media, m_function})
        connect(page, &EditorPage::Changed, this, [this] { setChanged(true); });
    // Once the user edits the single key, a kept foreign kind is dropped and Apply stores the
    // page's own kind.
    connect(m_single, &EditorPage::Changed, this, [this] { m_foreignKind = 0; });
    // Starting or stopping the recorder may start or stop key capture.
    connect(m_macro, &MacroPage::RecordingChanged, this, [this] { updateKeyFilter(); });

    connect(Button(ids::kOk), &QAbstractButton::clicked, this, [this] {
        // A failed Apply keeps the editor open, so that nothing typed is lost.
        if (Apply())
            accept();
    });
    connect(Button(ids::kCancel), &QAbstractButton::clicked, this, &CompositeEditor::reject);
    connect(Button(ids::kApply), &QAbstractButton::clicked, this, [this] { (void)Apply(); });
    connect(Button(ids::kSingleKeyPage), &QAbstractButton::clicked, this, [this] { ShowPageButton(Page::SingleKey); });
    connect(Button(ids::kMacroPage), &QAbstractButton::clicked, this, [this] { ShowPageButton(Page::Macro); });
    connect(Button(ids::kMediaPage), &QAbstractButton::clicked, this, [this] { ShowPageButton(Page::Multimedia); });
    connect(Button(ids::kFunctionPage), &QAbstractButton::clicked, this, [this] { ShowPageButton(Page::Function); });
    connect(Button(ids::kClear), &QAbstractButton::clicked, this, &CompositeEditor::ClearKey);
    connect(Button(ids::kOsk), &QAbstractButton::clicked, this, [this] { (void)m_osk->Start(); });
    // The editor starts unchanged, with Apply disabled.
    setChanged(false);
}

// Pictures are loaded on the first opening only; each button gets the key set first, then the
// macro buttons are reskinned with the macro set.
void CompositeEditor::loadPictures()
{
    if (m_picturesLoaded)
        return;
    m_picturesLoaded = true;
    auto set = [this](const char* name, bool withDisable) {
        const QString base = QString::fromLatin1(name);
        skin::StatePictures pictures;
        pictures.normal = SkinPicture(base + QStringLiteral("_normal.jpg"));
        pictures.over = SkinPicture(base + QStringLiteral("_over.jpg"));
        pictures.pressed = SkinPicture(base + QStringLiteral("_down.jpg"));
        // Sets without a disabled picture reuse the normal one for that state.
        pictures.disabled = withDisable ? SkinPicture(base + QStringLiteral("_disable.jpg")) : pictures.normal;
        // A checked button (the page shown, the recorder running) shows the pressed picture.
        pictures.checked = pictures.pressed;
        return pictures;
    };
    m_keySet = set("key", false);
    m_macroSet = set("macro", true);
    m_macro2Set = set("macro2", true);
    m_mediaSet = set("media", false);
    m_functionSet = set("function", false);
    for (const auto& [id, button] : m_buttons)
        PlaceAndSkin(button, ids::LayoutKey(id), m_keySet);
    for (int id : kMacroSetButtons)
        PlaceAndSkin(Button(id), ids::LayoutKey(id), m_macroSet);
}

// Run on each opening, so buttons reskinned for the macro-only form get the key set back on the
// next key opening.
void CompositeEditor::applyPictures()
{
    for (int id : kMacroFormButtons)
        PlaceAndSkin(Button(id), ids::LayoutKey(id), m_macroOnly ? m_macro2Set : m_keySet);
}

EditorPage* CompositeEditor::pageOf(Page page) const
{
    switch (page) {
    case Page::SingleKey:
        return m_single;
    case Page::Macro:
        return m_macro;
    case Page::Multimedia:
        return m_media;
    case Page::Function:
        return m_function;
    }
    // Reached only for a value outside the four enumerators.
    return m_single;
}

// On the single-key page a foreign kind is reported only while the page itself reports the default
// kind; any other page reports its fixed kind.
std::uint16_t CompositeEditor::Kind() const
{
    switch (m_page) {
    case Page::SingleKey:
        return m_foreignKind != 0 && m_single->Kind() == model::kKindDefault ? m_foreignKind : m_single->Kind();
    case Page::Macro:
        return model::kKindPlayMacro;
    case Page::Multimedia:
        return model::kKindMultimedia;
    case Page::Function:
        return model::kKindKeyboardFunction;
    }
    return model::kKindDefault;
}

// ---- opening -----------------------------------------------------------------------------------------------------

bool CompositeEditor::beginForKey(model::KeyCode code, const QRect& keyRect)
{
    // Key codes and G-key codes map onto the table's slots; anything else has no record to edit.
    const model::KeySlot slot = model::SlotOfCode(code);
    // Only a code that maps to a slot and back to itself has a record; others return false before
    // anything is prepared or shown.
    if (code == model::kNoKey || model::CodeOfSlot(slot) != code)
        return false;
    prepare(slot, false);
    placeNear(keyRect);
    return true;
}

void CompositeEditor::beginMacroForm(unsigned bank, const QRect& nearRect)
{
    // Uses the bank's last G-key slot; a bank number out of range falls back to bank 0.
    prepare(model::GKeySlot(model::kGKeysPerBank - 1, bank < model::kGKeyBanks ? bank : 0), true);
    placeNear(nearRect);
}

bool CompositeEditor::StartForKey(model::KeyCode code, const QRect& keyRect)
{
    if (!beginForKey(code, keyRect))
        return false;
    // QDialog::open shows the dialog window-modal and returns at once, unlike exec in OpenForKey.
    open();
    return true;
}

void CompositeEditor::StartMacroForm(unsigned bank, const QRect& nearRect)
{
    beginMacroForm(bank, nearRect);
    open();
}

int CompositeEditor::OpenForKey(model::KeyCode code, const QRect& keyRect)
{
    // Returns without showing anything when the code has no slot.
    if (!beginForKey(code, keyRect))
        return Rejected;
    return exec();
}

int CompositeEditor::OpenMacroForm(unsigned bank, const QRect& nearRect)
{
    beginMacroForm(bank, nearRect);
    return exec();
}

// Order matters: the form flag is set before the pictures and pages read it, the record is copied
// before the pages open on it, and the changed flag is reset last so the dialog opens with Apply
// disabled.
void CompositeEditor::prepare(model::KeySlot slot, bool macroOnly)
{
    m_open = true;
    m_slot = slot;
    m_macroOnly = macroOnly;
    m_foreignKind = 0;
    loadPictures();
    applyPictures();

    // The key's record of the current profile (an all-zero record when there is none).
    {
        // The lock is held only for the copy; the pages then work on m_stored without it.
        std::lock_guard lock(m_services.config.ModelLock());
        m_stored = m_services.config.AssignmentAt(m_services.config.CurrentProfile(), slot);
    }
    for (EditorPage* page : std::initializer_list<EditorPage*>{m_single, m_macro, m_media, m_function}) {
        page->SetMacroOnlyForm(macroOnly);
        page->Open(m_stored);
    }

    Page page = Page::SingleKey;
    // The macro-only form always opens on the macro page, whatever the stored kind.
    switch (macroOnly ? model::kKindPlayMacro : m_stored.kind) {
    case model::kKindDefault:
    case model::kKindSingleKey:
        break;
    case model::kKindPlayMacro:
        page = Page::Macro;
        break;
    case model::kKindMultimedia:
        page = Page::Multimedia;
        break;
    case model::kKindKeyboardFunction:
        page = Page::Function;
        break;
    default:
        // A kind the editor has no page for (disabled, program, stop macro, text): kept unless the user gives
        // the key another meaning.
        m_foreignKind = m_stored.kind;
        break;
    }
    // In the macro-only form only the macro page and its buttons stay usable.
    for (int id : {ids::kSingleKeyPage, ids::kMediaPage, ids::kFunctionPage, ids::kClear})
        Button(id)->setEnabled(!macroOnly);
    showPage(page, true);
    setChanged(false);
    ApplyTexts();
}

void CompositeEditor::placeNear(const QRect& keyRect)
{
    // Uses the screen under the key's centre, else the primary screen; with neither, the dialog
    // stays where it is.
    QScreen* screen = QGuiApplication::screenAt(keyRect.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    move(EditorPosition(screen->geometry(), keyRect, size(), m_macroOnly));
}

// ---- pages -------------------------------------------------------------------------------------------------------

void CompositeEditor::showPage(Page page, bool initial)
{
    // Leaving the macro page stops the recorder before the page changes, so no recording runs
    // unseen.
    if (page != Page::Macro)
        m_macro->StopRecording();
    m_page = page;
    // Only the opening loads the stored record; switching pages by button keeps what the user set
    // on each page.
    if (initial)
        pageOf(page)->Load(m_stored);

    ImageButton* picture = Button(ids::kPagePicture);
    switch (page) {
    case Page::SingleKey:
        PlaceAndSkin(picture, ids::LayoutKey(ids::kPagePicture), m_keySet);
        break;
    case Page::Macro:
        PlaceAndSkin(picture, ids::LayoutKey(ids::kPagePicture), m_macroSet);
        break;
    case Page::Multimedia:
        PlaceAndSkin(picture, ids::LayoutKey(ids::kPagePicture), m_mediaSet);
        break;
    case Page::Function:
        PlaceAndSkin(picture, ids::LayoutKey(ids::kPagePicture), m_functionSet);
        break;
    }
    picture->setEnabled(false);
    // The disabled picture of a page set is its normal one, with the page's emblem.
    for (EditorPage* each : std::initializer_list<EditorPage*>{m_single, m_macro, m_media, m_function})
        each->SetShown(each == pageOf(page));
    const Page pages[] = {Page::SingleKey, Page::Macro, Page::Multimedia, Page::Function};
    // kPageButtons and pages list the pages in the same order, so exactly the current page's
    // button is checked.
    for (std::size_t i = 0; i < std::size(pages); ++i)
        Button(kPageButtons[i])->SetChecked(pages[i] == page);
    // The page change may start or stop key capture.
    updateKeyFilter();
}

void CompositeEditor::ShowPageButton(Page page)
{
    // Clicking the page already shown neither marks a change nor resets its contents.
    if (page == m_page)
        return;
    m_foreignKind = 0;
    // Switching to the single-key page sets its kind to single key before it is shown.
    if (page == Page::SingleKey)
        m_single->SetKindSingle();
    showPage(page, false);
    if (page == Page::Macro)
        m_macro->FirstVisit();
    setChanged(true);
}

void CompositeEditor::ClearKey()
{
    // Switching first already drops the foreign kind and marks a change; the lines below cover the
    // case where the single page was already shown.
    if (m_page != Page::SingleKey)
        ShowPageButton(Page::SingleKey);
    m_foreignKind = 0;
    m_single->Clear();
    // Unlike the page change alone, emptying the key is a change Apply must be able to store.
    setChanged(true);
}

void CompositeEditor::setChanged(bool changed)
{
    m_changed = changed;
    // Apply is enabled exactly while there is something to store.
    Button(ids::kApply)->setEnabled(changed);
}

// ---- Apply and closing -------------------------------------------------------------------------------------------

bool CompositeEditor::Apply()
{
    // The pending edit and the recording end first, so the library committed below holds them.
    m_macro->CommitPendingEdit();
    m_macro->StopRecording();

    model::WorkingConfig& config = m_services.config;
    const int profile = config.CurrentProfile();
    // With no current profile neither the library nor the record is stored.
    if (profile < 0) {
        m_services.prompts.Show(i18n::keys::kApplyPrompt);
        return false;
    }
    // Without a capacity callback the capacity passed is 0.
    const MacroMemoryUse use = MacroMemoryUseOf(*m_list, m_services.macroCapacity ? m_services.macroCapacity() : 0);
    // Declining the prompt returns false, storing nothing, so OK keeps the editor open.
    if (!use.fits && !m_services.prompts.Ask(i18n::keys::kMacroMemoryFullConfirm,
                                             {std::to_string(use.bytes), std::to_string(use.capacity)})) {
        return false;
    }

    std::vector<model::KeySlot> reset;
    (void)m_list->CommitMacroLibrary(profile, [&reset](model::KeySlot slot) { reset.push_back(slot); });
    m_list->SetChanged(false);
    if (!reset.empty())
        emit CaptionsReset(reset);

    {
        std::lock_guard lock(config.ModelLock());
        const std::uint16_t kind = Kind();
        // A kept foreign kind leaves the stored record untouched, so opening and applying without
        // edits never rewrites such a key.
        const bool foreign = m_page == Page::SingleKey && m_foreignKind != 0 && kind == m_foreignKind;
        if (!foreign) {
            // The light word and the reserved word keep what the table holds.
            model::KeyAssignment record = config.AssignmentAt(profile, m_slot);
            record.kind = kind;
            record.aux = model::GKeyTagOfSlot(m_slot);
            record.value = 0;
            pageOf(m_page)->Result(record, m_slot);
            (void)config.SetAssignment(profile, m_slot, record);
        }
    }
    // The signal is emitted after the lock is released, with Apply disabled again.
    setChanged(false);
    m_macro->UpdateMeter();
    emit Applied(m_slot);
    return true;
}

void CompositeEditor::CloseIfOpen()
{
    // Calling it on a closed editor does nothing.
    if (m_open)
        reject();
}

// OK, Cancel and CloseIfOpen all end here: the recorder stops and m_open clears before
// updateKeyFilter, so key capture ends with the dialog.
void CompositeEditor::done(int result)
{
    m_macro->StopRecording();
    m_open = false;
    updateKeyFilter();
    setChanged(false);
    skin::SkinnedDialog::done(result);
}

void CompositeEditor::ApplyTexts()
{
    const i18n::TextSource& texts = m_services.texts;
    // Every text is read afresh, so a language change shows at once.
    auto text = [&texts](std::string_view key) { return qtText(texts.Text(key)); };
    m_title->SetText(text(m_macroOnly ? i18n::keys::kMacroEditTishi : i18n::keys::kKeySettingTishi));
    setWindowTitle(m_title->Text());
    // In the macro-only form these three buttons carry no text.
    Button(ids::kSingleKeyPage)->setText(m_macroOnly ? QString() : text(i18n::keys::kSingleKey));
    Button(ids::kMediaPage)->setText(m_macroOnly ? QString() : text(i18n::keys::kMultiMedia));
    Button(ids::kFunctionPage)->setText(m_macroOnly ? QString() : text(i18n::keys::kFunctionKey));
    Button(ids::kMacroPage)->setText(text(i18n::keys::kMacroSetting));
    Button(ids::kOk)->setText(text(i18n::keys::kMacroOk));
    Button(ids::kCancel)->setText(text(i18n::keys::kMacroCancle));
    Button(ids::kApply)->setText(text(i18n::keys::kMacroApply));
    Button(ids::kClear)->setToolTip(text(i18n::keys::kCompositePromptClear));
    Button(ids::kOsk)->setToolTip(text(i18n::keys::kCompositePromptOsk));
    for (EditorPage* page : std::initializer_list<EditorPage*>{m_single, m_macro, m_media, m_function})
        page->ApplyTexts();
}

// ---- keys --------------------------------------------------------------------------------------------------------

bool CompositeEditor::HandleKey(unsigned nativeScanCode, bool release, bool autoRepeat)
{
    // A closed editor never swallows keys; the recorder takes precedence over the single-key page.
    if (!m_open)
        return false;
    if (m_macro->IsRecording())
        return m_macro->HandleRecordKey(nativeScanCode, release, autoRepeat);
    if (m_page == Page::SingleKey && !m_macroOnly)
        return m_single->HandleKey(nativeScanCode, release, autoRepeat);
    return false;
}

void CompositeEditor::updateKeyFilter()
{
    // Keys are taken from the program (and the desktop) only while the single-key page or the recorder wants them.
    const bool wanted = m_open && ((m_page == Page::SingleKey && !m_macroOnly) || m_macro->IsRecording());
    // Starts or stops the filter only when the wanted state differs, so repeated calls do nothing.
    if (wanted == m_keys->IsActive())
        return;
    if (wanted)
        m_keys->Start(this);
    else
        m_keys->Stop();
}

void CompositeEditor::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept(); // neither closes the editor
        return;
    case Qt::Key_F1:
        // While recording, F1 is swallowed without asking for help.
        if (!m_macro->IsRecording())
            emit HelpRequested();
        event->accept();
        return;
    default:
        // All other keys get the dialog's usual handling.
        skin::SkinnedDialog::keyPressEvent(event);
    }
}

} // namespace keyvane::editor
