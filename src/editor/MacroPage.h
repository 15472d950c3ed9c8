#pragma once

#include "editor/EditorPage.h"

#include <cstdint>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;

namespace keyvane::i18n {
class Prompts;
}
namespace keyvane::macros {
class MacroEditorList;
class MacroRecorder;
} // namespace keyvane::macros
namespace keyvane::storage {
class SettingsStore;
}
namespace keyvane::skin {
class ImageButton;
}

namespace keyvane::editor {

class MacroMemoryMeter;
class StepDelegate;
class StepListModel;

// The macro page (kind 4): the macro list with its editable name box, add and delete, the step list of the
// current macro with its step buttons, the loop count, the record-delay switch and the recorder, and the meter of
// the keyboard's macro memory. A view over the editor's MacroEditorList and MacroRecorder, which the dialog owns.
class MacroPage : public EditorPage {
    Q_OBJECT
public:
    struct Parts {
        macros::MacroEditorList& list;
        macros::MacroRecorder& recorder;
        storage::SettingsStore& settings;
        // The image buttons of the page, by control id (created and skinned by the dialog).
        const std::map<int, skin::ImageButton*>& buttons;
        // The keyboard's macro memory in bytes (0 while unknown), read whenever the meter is updated.
        std::function<std::uint64_t()> capacity;
    };

    MacroPage(const PageContext& context, const Parts& parts, QObject* parent = nullptr);
    ~MacroPage() override;

    // Loads the editor list from the library and reads the record-delay setting; no macro is current.
    void Open(const model::KeyAssignment& stored) override;
    // The macro whose id is the stored value becomes current (the first one for 0 or an unknown id).
    void Load(const model::KeyAssignment& stored) override;
    // Kind 4 with the current macro's id and the loop count; kind 0 when the list is empty.
    void Result(model::KeyAssignment& record, model::KeySlot slot) const override;
    void ApplyTexts() override;
    void SetShown(bool shown) override;

    // The page button was clicked: on the first such visit, a stored value whose low 16 bits are 0 makes the
    // first macro current.
    void FirstVisit();

    // ---- recorder ---------------------------------------------------------------------------------------------
    void ToggleRecording();
    void StopRecording();
    bool IsRecording() const;
    // A key event while the recorder runs; true when it is to be swallowed. Recorded steps reach the step list
    // one insertion at a time.
    bool HandleRecordKey(unsigned nativeScanCode, bool release, bool autoRepeat);

    // Ends an in-place edit of the step list, keeping its value (Apply does this first).
    void CommitPendingEdit();
    // The memory the edited library takes, as the meter shows it.
    void UpdateMeter();
    MacroMemoryMeter* Meter() const { return m_meter; }
    QTableView* StepView() const { return m_steps; }
    QComboBox* MacroBox() const { return m_macroBox; }

signals:
    // The recorder started or stopped.
    void RecordingChanged(bool recording);

private:
    void fillMacroBox();
    void showCurrentMacro();
    void updateButtons();
    void afterEdit();
    void renameFromBox(const QString& text);
    skin::ImageButton* button(int id) const;

    Parts m_parts;
    model::KeyAssignment m_stored;
    bool m_firstVisit = true;
    bool m_filling = false;

    skin::ColouredLabel* m_nameLabel;
    QComboBox* m_macroBox;
    QTableView* m_steps;
    StepListModel* m_model;
    StepDelegate* m_delegate;
    QCheckBox* m_recordDelay;
    skin::ColouredLabel* m_recordDelayLabel;
    skin::ColouredLabel* m_loopLabel;
    QLineEdit* m_loopBox;
    MacroMemoryMeter* m_meter;
};

} // namespace keyvane::editor
