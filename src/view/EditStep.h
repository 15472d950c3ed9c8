#pragma once

#include "lighting/LightingController.h"
#include "lighting/UserLighting.h"
#include "model/ConfigContent.h"

#include <QUndoCommand>

#include <functional>
#include <optional>

namespace keyvane::view {

// Everything one undo step puts back: the working configuration (key assignments of every profile, macros,
// texts), the current profile's lighting and, when there is a per-key colour part, its colours.
struct EditState {
    model::ConfigContent config;
    lighting::LightingSettings lighting;
    std::optional<lighting::UserLightingSettings> user;

    friend bool operator==(const EditState&, const EditState&) = default;
};

// One edit in the undo history, as the state before and after it. The edit has been made when the step is
// pushed, so the first redo (the push) does nothing; undo and redo hand the state to put back to `putBack`.
// Steps that carry the same merge key (the moves of one slider drag, the keystrokes of one renaming) merge into one.
class EditStep : public QUndoCommand {
public:
    enum class Kind {
        KeySetting, // the key-setting editor's result
        Default,    // the window's Default
        Restore,    // a profile file restored
        Lighting,   // a control of the lighting panel
        KeyClick,   // a key painted, or its light flag flipped
    };
    static constexpr int kMergingId = 1;

    using PutBack = std::function<void(const EditState& state)>;

    // `mergeKey` other than 0: the step merges with the step before it when that carries the same key.
    EditStep(Kind kind, EditState before, EditState after, PutBack putBack, int mergeKey = 0);

    Kind StepKind() const { return m_kind; }
    const EditState& Before() const { return m_before; }
    const EditState& After() const { return m_after; }

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    Kind m_kind;
    EditState m_before;
    EditState m_after;
    PutBack m_putBack;
    int m_mergeKey;
    bool m_pushed = false;
};

} // namespace keyvane::view
