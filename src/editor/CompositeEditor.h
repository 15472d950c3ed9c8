#pragma once

#include "model/KeyAssignment.h"
#include "model/KeyCatalogue.h"
#include "skin/SkinnedDialog.h"
#include "skin/StatePictures.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace keyvane::i18n {
class Prompts;
class TextSource;
} // namespace keyvane::i18n
namespace keyvane::macros {
class MacroEditorList;
class MacroRecorder;
} // namespace keyvane::macros
namespace keyvane::model {
class WorkingConfig;
}
namespace keyvane::storage {
class PathTable;
class SettingsStore;
} // namespace keyvane::storage
namespace keyvane::skin {
class ColouredLabel;
class ImageButton;
} // namespace keyvane::skin

namespace keyvane::editor {

class ChoicePage;
class EditorPage;
class KeyEventFilter;
class MacroPage;
class OnScreenKeyboard;
class SingleKeyPage;

// The key-setting and macro editor: the skinned dialog of Skins/Composite.ini through which a key or G-key of the
// current profile gets a new meaning (single key, macro, multimedia key, keyboard function, or cleared back to its
// own function), and the only place where macros are made, named, recorded and edited.
//
// One object lives as long as the main window; it is shown modally for one key at a time. Every skinned control
// carries its layout key as object name ("CONTROL_OK", "FUNC_MACRO_LIST2" ...). The macro library is edited on a
// copy that only Apply and OK commit; Cancel (and CloseIfOpen) discard it. Apply writes the key's record into the
// working configuration under the model lock and emits Applied; the dialog never calls into the main window.
//
// While the single-key page is shown, every key event of the program (but the multimedia keys) goes to the page
// and is swallowed; while the recorder runs, to the recorder. The Enter and Escape keys never close the dialog.
class CompositeEditor : public skin::SkinnedDialog {
    Q_OBJECT
public:
    // What the editor works with; everything outlives the editor.
    struct Services {
        const storage::PathTable& paths;
        const i18n::TextSource& texts;
        i18n::Prompts& prompts; // message boxes on this thread
        model::WorkingConfig& config;
        storage::SettingsStore& settings;
        // The keyboard's macro memory in bytes, 0 while no keyboard has reported it (the main window passes
        // AppState::Keyboard().MacroCapacity()).
        std::function<std::uint64_t()> macroCapacity;
    };

    // The page kinds: what Apply stores.
    enum class Page { SingleKey, Macro, Multimedia, Function };

    CompositeEditor(const Services& services, QWidget* parent = nullptr);
    ~CompositeEditor() override;

    // Opens modally for one key of the current profile: `code` is the key's KeyCode, or a G-key's code
    // (GKeyCode(g, bank)); `keyRect` is the clicked button in global coordinates, the dialog goes beside it.
    // Returns QDialog::Accepted after OK, Rejected after Cancel or CloseIfOpen (an Apply before may have stored).
    int OpenForKey(model::KeyCode code, const QRect& keyRect);
    // The macro-only form for G9's slot of `bank` (the main window's macro-editor button), centred on the screen
    // of `nearRect`.
    int OpenMacroForm(unsigned bank, const QRect& nearRect);
    // The same without waiting: the dialog is shown window-modal and the call returns (tests, benchmarks).
    // False for a code that has no slot (nothing is shown).
    bool StartForKey(model::KeyCode code, const QRect& keyRect);
    void StartMacroForm(unsigned bank, const QRect& nearRect);

    // Open count > 0: profile switching is refused while it is true.
    bool IsOpen() const { return m_open; }
    // Closes an open editor as Cancel does.
    void CloseIfOpen();

    // Apply (the Apply button, and OK before closing): stops the recorder, ends an in-place edit, commits the
    // macro library and stores the key's record. False when nothing was stored: no current profile
    // (APPLY_PROMPT), or the user chose to keep editing a library that does not fit the keyboard.
    bool Apply();
    // The texts of the current language (the main window forwards language changes while the editor is open).
    void ApplyTexts();

    // ---- state, for the main window and tests ------------------------------------------------------------------
    model::KeySlot Slot() const { return m_slot; }
    bool IsMacroOnlyForm() const { return m_macroOnly; }
    Page CurrentPage() const { return m_page; }
    // The kind Apply would store: 0, 2, 4, 7 or 8, or a stored kind the editor has no page for (kept as it was).
    std::uint16_t Kind() const;
    bool IsChanged() const { return m_changed; }
    // Shows the page as its page button does.
    void ShowPageButton(Page page);
    // Clear (control 1032).
    void ClearKey();
    skin::ImageButton* Button(int id) const;
    SingleKeyPage& SingleKey() const { return *m_single; }
    MacroPage& Macros() const { return *m_macro; }
    macros::MacroEditorList& EditorList() const { return *m_list; }
    macros::MacroRecorder& Recorder() const { return *m_recorder; }
    KeyEventFilter& KeyFilter() const { return *m_keys; }
    OnScreenKeyboard& Osk() const { return *m_osk; }

    // A key event of the program while the dialog captures keys (native scan code = Linux key code + 8). Returns
    // true when it is to be swallowed. The key filter calls it for every key event while the single-key page is
    // shown or the recorder runs.
    bool HandleKey(unsigned nativeScanCode, bool release, bool autoRepeat);

signals:
    // Apply stored the record of `slot` in the current profile; the library may have changed too.
    void Applied(model::KeySlot slot);
    // The macro library was committed: records of the current profile in `slots` were turned into kind 0.
    void CaptionsReset(const std::vector<model::KeySlot>& slots);
    // F1 while the recorder is stopped.
    void HelpRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void setUp();
    void loadPictures();
    skin::ImageButton* addButton(int id);
    bool beginForKey(model::KeyCode code, const QRect& keyRect);
    void beginMacroForm(unsigned bank, const QRect& nearRect);
    void prepare(model::KeySlot slot, bool macroOnly);
    void showPage(Page page, bool initial);
    void setChanged(bool changed);
    void placeNear(const QRect& keyRect);
    void applyPictures();
    void updateKeyFilter();
    EditorPage* pageOf(Page page) const;

    Services m_services;
    std::unique_ptr<macros::MacroEditorList> m_list;
    std::unique_ptr<macros::MacroRecorder> m_recorder;
    std::unique_ptr<OnScreenKeyboard> m_osk;
    KeyEventFilter* m_keys = nullptr;

    std::map<int, skin::ImageButton*> m_buttons;
    skin::ColouredLabel* m_title = nullptr;
    SingleKeyPage* m_single = nullptr;
    MacroPage* m_macro = nullptr;
    ChoicePage* m_media = nullptr;
    ChoicePage* m_function = nullptr;

    bool m_picturesLoaded = false;
    skin::StatePictures m_keySet;
    skin::StatePictures m_macroSet;
    skin::StatePictures m_macro2Set;
    skin::StatePictures m_mediaSet;
    skin::StatePictures m_functionSet;

    model::KeySlot m_slot = 0;
    bool m_macroOnly = false;
    bool m_open = false;
    bool m_changed = false;
    Page m_page = Page::SingleKey;
    model::KeyAssignment m_stored;
    std::uint16_t m_foreignKind = 0; // a stored kind without a page, kept while no page was chosen
};

} // namespace keyvane::editor
