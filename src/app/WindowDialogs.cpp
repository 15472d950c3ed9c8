/*
 * Makes and tracks the window's two dialogs. Editor() creates the editor on first use, parents it
 * to the window, keeps it in a QPointer and forwards its signals as this object's signals. The
 * profile manager lives on the stack of OpenProfileManager for one modal exec(). m_profileManager
 * points at it only during that call, so ProfileManager(), ManagerApplyEnabled and
 * ShowManagerProfile see it only while it is open.
 */
#include "app/WindowDialogs.h"

#include "device/AppState.h"

#include <algorithm>
#include <cstdint>

namespace keyvane::app {

WindowDialogs::WindowDialogs(const Services& services, QWidget& window) : m_services(services), m_window(window) {}

editor::CompositeEditor& WindowDialogs::Editor()
{
    if (!m_editor) {
        const device::AppState& state = m_services.state;
        // The capacity lambda reads the keyboard state each time it is called, so it follows later
        // connections. A negative capacity becomes 0; for example, -1 gives 0 rather than a huge
        // unsigned value.
        m_editor = new editor::CompositeEditor(
            {m_services.paths, m_services.texts, m_services.prompts, m_services.config, m_services.settings,
             [&state] { return static_cast<std::uint64_t>(std::max(0, state.Keyboard().MacroCapacity())); }},
            &m_window);
        // Applied is wired to two signals, so every Apply or OK emits both KeysEdited and
        // KeySettingApplied.
        connect(m_editor, &editor::CompositeEditor::Applied, this, &WindowDialogs::KeysEdited);
        connect(m_editor, &editor::CompositeEditor::Applied, this, &WindowDialogs::KeySettingApplied);
        connect(m_editor, &editor::CompositeEditor::CaptionsReset, this, &WindowDialogs::KeysEdited);
        connect(m_editor, &editor::CompositeEditor::HelpRequested, this, &WindowDialogs::HelpRequested);
        emit DialogCreated(m_editor);
    }
    return *m_editor;
}

void WindowDialogs::OpenEditorForKey(model::KeyCode code, const QRect& keyRect)
{
    // A request while the editor is already open is ignored, and the open editor keeps its key.
    if (!EditorOpen()) {
        (void)Editor().OpenForKey(code, keyRect);
    }
}

void WindowDialogs::OpenMacroForm(const QRect& nearRect)
{
    if (!EditorOpen()) {
        (void)Editor().OpenMacroForm(0, nearRect);
    }
}

void WindowDialogs::OpenProfileManager(int currentProfile)
{
    // A second call can arrive from inside the running exec() loop; it only brings the existing
    // dialog forward instead of starting another one.
    if (m_profileManager) {
        m_profileManager->raise();
        m_profileManager->activateWindow();
        return;
    }
    editor::ProfileManagerDialog dialog({m_services.paths, m_services.texts, m_services.prompts, m_services.settings},
                                        currentProfile, &m_window);
    m_profileManager = &dialog;
    emit DialogCreated(&dialog);
    connect(&dialog, &editor::ProfileManagerDialog::HelpRequested, this, &WindowDialogs::HelpRequested);
    connect(&dialog, &editor::ProfileManagerDialog::ApplyRequested, this, &WindowDialogs::ProfilesApplied);
    dialog.exec();
    // Cleared once exec() returns, before the stack dialog is destroyed at the end of this
    // function.
    m_profileManager = nullptr;
}

void WindowDialogs::ShowManagerProfile(int profile)
{
    if (m_profileManager) {
        m_profileManager->ShowProfile(profile);
    }
}

} // namespace keyvane::app
