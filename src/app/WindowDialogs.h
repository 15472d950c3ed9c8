#pragma once

#include "editor/CompositeEditor.h"
#include "editor/ProfileManagerDialog.h"
#include "model/KeyCatalogue.h"

#include <QObject>
#include <QPointer>
#include <QRect>

class QDialog;
class QWidget;

namespace keyvane::device {
class AppState;
}

namespace keyvane::app {

// The main window's two secondary dialogs: the key-setting and macro editor (one object for the window's life,
// made on first use) and the profile manager (made for each opening). Both are modal; a second request while one
// is open only brings it forward. The dialogs report what happened as signals; the window acts on them.
class WindowDialogs : public QObject {
    Q_OBJECT

public:
    struct Services {
        const storage::PathTable& paths;
        const i18n::TextSource& texts;
        i18n::Prompts& prompts;
        model::WorkingConfig& config;
        storage::SettingsStore& settings;
        const device::AppState& state; // the macro memory the keyboard reported
    };

    WindowDialogs(const Services& services, QWidget& window);

    editor::CompositeEditor& Editor();
    bool EditorOpen() const { return m_editor && m_editor->IsOpen(); }
    // The editor for a key or G-key (KeyCode) beside `keyRect` (global), or the macro form for G9 near `nearRect`.
    void OpenEditorForKey(model::KeyCode code, const QRect& keyRect);
    void OpenMacroForm(const QRect& nearRect);

    // The profile manager with `currentProfile` ticked.
    void OpenProfileManager(int currentProfile);
    editor::ProfileManagerDialog* ProfileManager() const { return m_profileManager.data(); }
    bool ManagerApplyEnabled() const { return m_profileManager && m_profileManager->IsApplyEnabled(); }
    void ShowManagerProfile(int profile);

signals:
    // A dialog was made: removal and exit close it as cancelled.
    void DialogCreated(QDialog* dialog);
    // The editor stored a key's record (or its library commit turned records into kind 0).
    void KeysEdited();
    // The editor's Apply or OK stored its result: one edit, whatever it changed.
    void KeySettingApplied();
    // The profile manager's Apply or OK: `profile` (0-2, or -1) is to become active and the keyboard read back.
    void ProfilesApplied(int profile);
    void HelpRequested();

private:
    Services m_services;
    QWidget& m_window;
    QPointer<editor::CompositeEditor> m_editor;
    QPointer<editor::ProfileManagerDialog> m_profileManager;
};

} // namespace keyvane::app
