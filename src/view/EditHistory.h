#pragma once

#include "view/EditStep.h"

#include <QObject>

#include <cstdint>
#include <functional>

class QAction;
class QUndoStack;
class QWidget;

namespace keyvane::i18n {
class TextSource;
}
namespace keyvane::model {
class WorkingConfig;
}

namespace keyvane::view {

class MainLighting;

// The undo history of the keyboard view's edits not yet applied: each edit (the key-setting editor's result,
// Default, Restore, a lighting control, a key painted or its light flag flipped) is one step; so are a whole slider
// drag and the keystrokes of one renaming of a user mode. The history keeps the state after its last step; an edit is
// recorded by Commit, which compares the state now with that one, so the edit itself needs to know nothing of the
// history.
//
// Undo and redo put a state back: the configuration (marked changed, so that Apply sends it again even after an
// Apply), the lighting and the per-key colours (sent to the keyboard at once, as their controls send them), and
// redraw the key captions, the light flags and the panel. The lighting panel's changes are committed by the
// history itself; the owner commits the other edits and clears the history when the keyboard, its profile or
// the configuration is replaced underneath.
class EditHistory : public QObject {
    Q_OBJECT

public:
    struct Services {
        model::WorkingConfig& config;
        MainLighting& lighting;
        const i18n::TextSource& texts;
        std::function<void()> refreshCaptions; // the key buttons' captions from the current profile
    };

    static constexpr int kUndoLimit = 100;

    // The undo and redo actions carry Ctrl+Z and Ctrl+Shift+Z / Ctrl+Y and are added to `window`, so that the
    // shortcuts work wherever the focus is in it.
    EditHistory(const Services& services, QWidget& window);
    ~EditHistory() override;

    QUndoStack& Stack() { return *m_stack; }
    QAction* UndoAction() const { return m_undo; }
    QAction* RedoAction() const { return m_redo; }

    // Records what changed since the last step (or the last Clear/Rebase) as one step of `kind`; nothing when
    // nothing changed.
    void Commit(EditStep::Kind kind);
    // Forgets every step; the state now is the new starting point.
    void Clear();
    // Takes the state now as the starting point and keeps the steps (the lighting was read again).
    void Rebase();
    // Clears when the configuration was replaced since the last step (edits discarded by a profile switch).
    void ClearIfReplaced();
    // While an Apply runs nothing is undone or redone.
    void SetBlocked(bool blocked);
    bool Blocked() const { return m_blocked; }

    void ApplyLanguageTexts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditState current() const;
    void putBack(const EditState& state);
    void updateActions();
    void commit(EditStep::Kind kind, int mergeKey);
    void watchDrags(QWidget* slider);

    Services m_services;
    QUndoStack* m_stack = nullptr; // children of this object
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    EditState m_last;
    std::uint64_t m_lastRevision = 0;
    bool m_blocked = false;
    bool m_puttingBack = false;
    bool m_dragging = false;
    bool m_renaming = false; // the last step was a keystroke in a user mode's name
    int m_mergeKey = 0;      // of the current drag or renaming
};

} // namespace keyvane::view
