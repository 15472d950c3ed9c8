#pragma once

#include <QString>

#include <filesystem>
#include <map>
#include <vector>

#include "skin/SkinnedDialog.h"

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace keyvane::i18n {
class Prompts;
class TextSource;
} // namespace keyvane::i18n

namespace keyvane::storage {
class PathTable;
class SettingsStore;
} // namespace keyvane::storage

namespace keyvane::skin {
class ImageButton;
}

namespace keyvane::editor {

// The profile manager (Skins/Profile.ini): a list whose rows 0-2 stand for the keyboard's three profiles (each
// shows the per-user profile file), followed by profile files the user added or loaded. Ticking one of the first
// three rows and applying asks for that profile to become the active one.
//
// The dialog reports its result and does not act on the keyboard itself: Apply (and OK) writes the list of rows
// into the settings (section PROFILES) and emits ApplyRequested with the ticked profile; the owner makes it the
// active profile and reads the configuration from the keyboard. While it is open the owner tells it about
// profile switches made elsewhere (ShowProfile).
class ProfileManagerDialog : public skin::SkinnedDialog {
    Q_OBJECT
public:
    struct Services {
        const storage::PathTable& paths; // the profile file, the per-user folder, the skin folder
        const i18n::TextSource& texts;
        i18n::Prompts& prompts; // messages (a failed Add)
        storage::SettingsStore& settings;
    };

    // Filter of the file dialogs, in the language files' "Text|pattern|...||" form.
    static constexpr const char* kFileFilter = "(*.kvp)|*.kvp|(*.*)|*.*||";
    static constexpr int kFixedRows = 3; // rows 0-2: the keyboard's profiles
    static constexpr int kActiveColumn = 0;
    static constexpr int kNameColumn = 1;
    static constexpr int kFolderColumn = 2;

    // Opens the manager: fills rows 0-2, ticks the row of `currentProfile` when it is 0-2 (-1: not known) and
    // disables Apply. Everything in `services` must outlive the dialog.
    ProfileManagerDialog(const Services& services, int currentProfile, QWidget* parent = nullptr);
    ~ProfileManagerDialog() override;

    // How many profile managers are open (0 or 1): profile switching and the main window ask.
    static int OpenCount();

    // ---- rows --------------------------------------------------------------------------------------------------
    int RowCount() const { return static_cast<int>(m_rowFiles.size()); }
    const std::vector<std::filesystem::path>& RowFiles() const { return m_rowFiles; }
    // The ticked row (always one of rows 0-2), -1 when none.
    int TickedRow() const { return m_ticked; }
    // Ticks (or unticks) a row as the user's click does, enabling Apply. Only rows 0-2 can be ticked: the keyboard
    // has three profiles, and a row the user added is a file, not a profile. False when nothing changed.
    bool SetRowTicked(int row, bool ticked);
    int SelectedRow() const;
    void SelectRow(int row);

    // A profile switch made elsewhere: ticks row `profile` and disables Apply.
    void ShowProfile(int profile);
    bool IsApplyEnabled() const;

    // ---- commands ----------------------------------------------------------------------------------------------
    // Asks for a new file (save dialog in the per-user folder, named after PROFILE_NEW), writes an empty
    // profile file there and adds its row. A file that cannot be written is reported with its path and the
    // reason, and no row is added. False when no row was added.
    bool AddProfile();
    // Asks for an existing profile file and adds its row (the file is not read). False when cancelled.
    bool LoadProfile();
    // Removes the selected row (the selection moves to the next row, or to the previous one after the last). The
    // rows of the keyboard's profiles stay; the file is never touched. False when nothing was removed.
    bool DeleteProfile();
    // Writes the list of rows into the settings, disables Apply and emits ApplyRequested.
    void ApplyProfiles();

    // Texts of the current language on the title, the buttons and the list headings.
    void ApplyLanguageTexts();

    QTableWidget* List() const { return m_list; }
    skin::ImageButton* Control(int id) const;

    // The bytes of a new profile file: an empty configuration without macros and texts.
    static std::vector<std::uint8_t> NewProfileFileBytes();

signals:
    // Apply or OK: `profile` (0-2, or -1 when no row is ticked) is to become the keyboard's active profile and the
    // configuration is to be read from the keyboard.
    void ApplyRequested(int profile);
    // F1: the program's help.
    void HelpRequested();

public slots:
    void accept() override; // OK: Apply, then close
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOut();
    void appendRow(const std::filesystem::path& file);
    void setApplyEnabled(bool enabled);
    void onItemChanged(QTableWidgetItem* item);
    void showTicks();

    Services m_services;
    QLabel* m_title = nullptr;
    QTableWidget* m_list = nullptr;
    std::map<int, skin::ImageButton*> m_buttons;
    std::vector<std::filesystem::path> m_rowFiles;
    int m_ticked = -1;
    bool m_updatingTicks = false;
    bool m_counted = false;
};

} // namespace keyvane::editor
