#pragma once

#include "app/DeviceJobs.h"
#include "app/DeviceWindow.h"
#include "model/KeyCatalogue.h"
#include "skin/SkinnedDialog.h"
#include "skin/StatePictures.h"
#include "transfer/ApplyCommand.h"
#include "transfer/ProfileSwitcher.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QLabel;
class QMenu;
class QTimer;

namespace keyvane::device {
class AppState;
class CommandLink;
} // namespace keyvane::device
namespace keyvane::i18n {
class Prompts;
class TextSource;
} // namespace keyvane::i18n
namespace keyvane::model {
class WorkingConfig;
}
namespace keyvane::storage {
class PathTable;
class SettingsStore;
} // namespace keyvane::storage
namespace keyvane::skin {
class ImageButton;
}

namespace keyvane::editor {
class CompositeEditor;
class ProfileManagerDialog;
} // namespace keyvane::editor

namespace keyvane::view {
class ApplyRunner;
class ButtonLights;
class EditHistory;
class LightingPreview;
class MainLighting;
} // namespace keyvane::view

namespace keyvane::app {

class AboutBox;
class WindowDialogs;
class TrayIcon;

// The program's one main window: the skinned keyboard of Skins/Main.ini, living in the notification area. It is
// created hidden, shown only by Open (refused without a keyboard), hidden again instead of closed; only the exit
// sequence ends it.
//
// Every skinned control carries its layout key as object name (key buttons "KEY_01E", G-keys "FUNC_G1", window
// buttons "CONTROL_CLOSE" ...), so that tests and the skin speak of the same control. The timers carry their ids
// as object names: 1050 Apply progress, 1051 reload lighting, 1052 lighting preview (runs only while the window
// is visible with the lighting view on), 1053 follow a profile change made on the keyboard.
//
// The device threads reach the window through WindowDeviceEvents, which calls the DeviceWindow methods below on
// the window's thread.
class MainWindow : public skin::SkinnedDialog, public DeviceWindow, public transfer::ProfileSwitchHost {
    Q_OBJECT

public:
    // What the window works with; everything is owned by the application and outlives the window.
    struct Services {
        const storage::PathTable& paths;
        const i18n::TextSource& texts;
        i18n::Prompts& prompts; // message boxes, on this window's thread
        device::AppState& state;
        device::CommandLink& link;
        model::WorkingConfig& config;
        storage::SettingsStore& settings;
        std::uint32_t languageId = 1033; // the help page's language
    };

    static constexpr int kApplyProgressTimer = 1050;
    static constexpr int kReloadLightingTimer = 1051;
    static constexpr int kPreviewTimer = 1052;
    static constexpr int kProfileFollowTimer = 1053;

    explicit MainWindow(const Services& services);
    ~MainWindow() override;

    // Lays the window out from its skin, installs an empty working configuration, creates the tray icon and
    // applies the language texts. The window stays hidden.
    void Initialise();
    // Loads the background, the mask and the state pictures and gives every button its part of them. Done once,
    // when the window is first opened: a program that stays in the tray never decodes its pictures, which keeps
    // its start short and its memory small.
    void LoadPictures();
    bool PicturesLoaded() const { return m_picturesLoaded; }

    // ---- DeviceWindow (window thread) -----------------------------------------------------------------------
    void LoadConnectedKeyboard() override;
    void HandleRemoval() override;
    void Open() override;
    void StartLightingReload() override;
    void StartProfileFollow() override;
    void ShowTrayIcon(int iconId) override;

    // ---- ProfileSwitchHost ---------------------------------------------------------------------------------
    bool EditorOpen() const override;
    bool ManagerOpen() const override;
    bool ManagerApplyEnabled() const override;
    void ShowManagerProfile(int profile) override;
    void ApplyChanges() override;
    void RefreshKeyButtons(int profile) override;
    void ReloadLighting() override;

    // The key-setting editor (made on first use) and the profile manager while it is open.
    editor::CompositeEditor& Editor();
    editor::ProfileManagerDialog* ProfileManager() const;
    // The marked look and tool-tip of every key and G-key button from the records of `profile`.
    void RefreshCaptions(int profile);

    // Shows the About box, creating it when there is none; there is never more than one.
    void ShowAbout();
    AboutBox* About() const;
    // Closes the About box and every registered secondary dialog as cancelled.
    void CloseSecondaryDialogs();
    // A secondary dialog (editor, profile manager) that removal and exit close as cancelled.
    void RegisterSecondaryDialog(QDialog* dialog);

    // Texts of the current language on the window, its tool-tips and labels, the tray menu and the About box.
    void ApplyLanguageTexts();
    void OpenHelp();

    // The first part of the exit sequence: hide, close the secondary dialogs, take the tray icon away, stop the
    // timers and clear the pending changes.
    void PrepareExit();
    // Waits for the keyboard work started by the window (close the command interface first) and starts no more.
    void StopDeviceWork();
    // True while keyboard work the window started has not finished.
    bool DeviceWorkPending() { return m_deviceJobs.Busy(); }

    TrayIcon& Tray() { return *m_tray; }
    skin::ImageButton* Control(int id) const;
    QTimer* Timer(int id) const;
    transfer::ProfileSwitcher& Switcher() { return *m_switcher; }
    // The undo history of the edits not yet applied.
    view::EditHistory& History() { return *m_history; }

    // Where web pages and the help page go (only addresses skin::UrlOpener allows reach it); the desktop's handler
    // by default, replaced in tests.
    void SetUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }
    QUrl WebAddress() const { return m_webAddress; }

signals:
    // Exit chosen: tray Exit, the Close button.
    void ExitRequested();
    // Timer 1051 fired: the lighting state is to be read again and shown.
    void LightingReloadRequested();

protected:
    void accept() override; // OK and Enter: Apply, then hide
    void reject() override; // Cancel, Esc, the close box: hide
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class PictureSet { Key, Command, Apply, Link, Lock, FlipIndicator, Version };

    skin::ImageButton* addButton(int id, const std::string& layoutKey, PictureSet set);
    skin::StatePictures picturesOf(PictureSet set) const;
    void loadPictures();
    void layOutControls();
    void setUpKeyboardFocus();
    void setUpTimers();
    void applyFlipState();
    void showProfileButtons();
    void switchToProfile(int profile);
    void showButtonMenu();
    void backup();
    void restore();
    void setApplyEnabled(bool enabled);
    model::DeviceImageContext imageContext();
    void openEditorForKey(model::KeyCode code, const skin::ImageButton* button);
    void profilesApplied(int profile);
    void resetToDefault();
    void applyRunning(bool running);
    void applyFinished(int result);
    bool startApply(); // all three profiles while a Restore is not sent
    QUrl helpAddress() const;
    void openAddress(const QUrl& url);
    void setUpEditHistory();

    Services m_services;
    std::unique_ptr<transfer::ProfileSwitcher> m_switcher;
    std::unique_ptr<TrayIcon> m_tray;
    QPointer<AboutBox> m_about;
    std::unique_ptr<WindowDialogs> m_dialogs;
    view::MainLighting* m_lighting = nullptr; // a child of the window
    std::unique_ptr<view::ButtonLights> m_previewLights;
    view::LightingPreview* m_preview = nullptr; // a child of the window
    view::ApplyRunner* m_apply = nullptr;       // a child of the window
    view::EditHistory* m_history = nullptr;     // a child of the window
    QList<QPointer<QDialog>> m_secondaryDialogs;

    QImage m_pictureNormal;
    QImage m_pictureOver;
    QImage m_pictureDown;
    QImage m_pictureDisable;
    QImage m_arrowPicture;
    QImage m_colour0;
    QImage m_colour1;
    std::array<QImage, 10> m_progressFrames;

    std::map<int, skin::ImageButton*> m_controls;
    std::map<int, std::pair<std::string, PictureSet>> m_skinKeys;
    bool m_picturesLoaded = false;
    bool m_restoreSending = false;     // the running Apply sends a restored file
    bool m_allProfilesPending = false; // a Restore (or its undo) changed every profile since the last full send
    bool m_sendingAllProfiles = false; // the running Apply sends all three profiles
    skin::ImageButton* m_leftArrow = nullptr;
    skin::ImageButton* m_rightArrow = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_reportRateLabel = nullptr;
    QLabel* m_rgbLabel = nullptr;
    QLabel* m_lightingLabel = nullptr;
    std::unique_ptr<QMenu> m_buttonMenu;

    std::map<int, QTimer*> m_timers;
    QUrl m_webAddress;
    std::function<void(const QUrl&)> m_openUrl;
    int m_flipState = 0;
    DeviceJobs m_deviceJobs; // last: stopped before anything it may call back into goes
};

} // namespace keyvane::app
