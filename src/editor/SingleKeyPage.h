#pragma once

#include "editor/EditorPage.h"
#include "model/KeyCatalogue.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace keyvane::editor {

// The pointer actions of the pointer list, in list order: left, right, middle button, wheel up, wheel down.
inline constexpr std::array<model::KeyCode, 5> kPointerCodes{0x171, 0x172, 0x173, 0x161, 0x162};

// The single-key page (kinds 0 and 2): a key captured from the keyboard (key mode) or a pointer action (pointer
// mode). The page is the receiver of the key events while it is shown; Clear empties it to kind 0.
class SingleKeyPage : public EditorPage {
    Q_OBJECT
public:
    explicit SingleKeyPage(const PageContext& context, QObject* parent = nullptr);

    void Open(const model::KeyAssignment& stored) override;
    void Load(const model::KeyAssignment& stored) override;
    void Result(model::KeyAssignment& record, model::KeySlot slot) const override;
    void ApplyTexts() override;
    void SetShown(bool shown) override;

    // A key event while the page is shown. Returns true when the event is to be swallowed: everything but
    // unknown keys and the multimedia keys. In key mode a press that is not a repeat, or any event of Print
    // Screen (which reports only its release), is captured.
    bool HandleKey(unsigned nativeScanCode, bool release, bool autoRepeat);

    // Kind 0 (nothing to store) or 2.
    std::uint16_t Kind() const { return m_kind; }
    // Makes the page's kind 2 (the page button was clicked from another page).
    void SetKindSingle() { m_kind = model::kKindSingleKey; }
    // Clear: empties the captured-key box and shows key mode with kind 0; the captured key is kept.
    void Clear();
    model::KeyCode CapturedKey() const { return m_captured; }
    bool PointerMode() const { return m_pointerMode; }
    // Key mode or pointer mode, as the two check boxes choose them (kind 2, editor not changed).
    void ShowKeyMode();
    void ShowPointerMode();

private:
    void capture(model::KeyCode code);
    void showMode(bool pointer);

    std::uint16_t m_kind = model::kKindDefault;
    model::KeyCode m_captured = 0;
    bool m_pointerMode = false;

    skin::ColouredLabel* m_prompt;
    QLineEdit* m_keyBox;
    QCheckBox* m_keyMode;
    skin::ColouredLabel* m_keyModeLabel;
    QCheckBox* m_pointerModeBox;
    skin::ColouredLabel* m_pointerModeLabel;
    QComboBox* m_pointerList;
};

} // namespace keyvane::editor
