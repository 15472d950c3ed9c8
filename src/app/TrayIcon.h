#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <map>
#include <memory>

class QAction;
class QMenu;

namespace keyvane::i18n {
class TextSource;
}

namespace keyvane::app {

// The program's icon in the notification area: one of three pictures (128 no keyboard, 141 keyboard connected,
// 142 while the keyboard reports state 0x1811), the tool-tip KEYBOARD_TRAY_DESC and a menu Open / About / Exit
// whose texts are looked up each time it is about to be shown. Activating the icon (a click on a
// StatusNotifierItem host, a double click on an XEmbed tray) asks to open the window.
//
// Without a system tray the icon is simply never seen; the program runs on and is reached through a second
// start.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // Pictures are `tray-<id>.svg` in `iconFolder`; a missing one is replaced by a plain drawn picture.
    TrayIcon(const i18n::TextSource& texts, QString iconFolder, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon with picture `iconId` (128 at first).
    void Create(int iconId);
    // Changes the picture; nothing when it is already shown.
    void SetIcon(int iconId);
    // Takes the icon out of the notification area (exit sequence).
    void Remove();

    int ShownIcon() const { return m_shownIcon; }
    bool IsCreated() const { return m_tray != nullptr; }
    QSystemTrayIcon* SystemTrayIcon() const { return m_tray.get(); }
    QMenu* Menu() const { return m_menu.get(); }
    // Applies the language texts to the menu and the tool-tip.
    void ApplyTexts();

    // The picture of an icon id, for the window and the tests.
    QIcon IconOf(int iconId);

signals:
    void OpenRequested();
    void AboutRequested();
    void ExitRequested();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    const i18n::TextSource& m_texts;
    QString m_iconFolder;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_openAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_exitAction = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::map<int, QIcon> m_icons;
    int m_shownIcon = 0;
    QElapsedTimer m_lastOpen;
};

} // namespace keyvane::app
