/*
 * Builds and keeps the system tray icon and its open, about and exit menu, turning menu choices
 * and clicks into the OpenRequested, AboutRequested and ExitRequested signals. Create must run
 * first; SetIcon then changes the picture. IconOf loads each picture from tray-<id>.svg in the
 * icon folder and caches it by id, drawing a simple one when the file gives nothing. The menu
 * texts and tooltip are read again each time the menu opens, and Remove tears down the icon and
 * menu, as the destructor does.
 */
#include "app/TrayIcon.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace keyvane::app {

namespace {

QString qtText(const i18n::TextSource& texts, std::string_view key)
{
    return QString::fromStdString(texts.Text(key));
}

// A plain round picture in the icon's colour, used when its file is missing so that the tray never shows an
// empty square.
QIcon drawnIcon(int iconId)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Id 141 is drawn green, 142 orange, and any other id grey.
    const QColor colour = iconId == 141   ? QColor(0x2e, 0xcc, 0x71)
                          : iconId == 142 ? QColor(0xff, 0x82, 0x00)
                                          : QColor(0x7f, 0x7f, 0x7f);
    painter.setBrush(colour);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRoundedRect(QRectF(4, 14, 56, 36), 8, 8);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

TrayIcon::TrayIcon(const i18n::TextSource& texts, QString iconFolder, QObject* parent)
    : QObject(parent), m_texts(texts), m_iconFolder(std::move(iconFolder))
{}

TrayIcon::~TrayIcon()
{
    Remove();
}

QIcon TrayIcon::IconOf(int iconId)
{
    auto found = m_icons.find(iconId);
    if (found != m_icons.end()) {
        return found->second;
    }
    const QString file = m_iconFolder + QStringLiteral("/tray-%1.svg").arg(iconId);
    QIcon icon;
    if (QFile::exists(file)) {
        icon = QIcon(file);
    }
    // A file that exists but renders nothing at 32×32 is treated as missing too.
    if (icon.pixmap(32, 32).isNull()) {
        icon = drawnIcon(iconId);
    }
    // Both loaded and drawn icons are cached, so the file for each id is looked up only once.
    m_icons.emplace(iconId, icon);
    return icon;
}

void TrayIcon::Create(int iconId)
{
    // A second Create only changes the icon; the menu and the tray object are built once.
    if (m_tray) {
        SetIcon(iconId);
        return;
    }
    // The menu has no parent and is owned here, because setContextMenu does not take ownership of
    // it.
    m_menu = std::make_unique<QMenu>();
    m_openAction = m_menu->addAction(QString());
    m_openAction->setObjectName(QStringLiteral("openAction"));
    m_aboutAction = m_menu->addAction(QString());
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    m_exitAction = m_menu->addAction(QString());
    m_exitAction->setObjectName(QStringLiteral("exitAction"));
    m_menu->setDefaultAction(m_openAction);
    connect(m_openAction, &QAction::triggered, this, &TrayIcon::OpenRequested);
    connect(m_aboutAction, &QAction::triggered, this, &TrayIcon::AboutRequested);
    connect(m_exitAction, &QAction::triggered, this, &TrayIcon::ExitRequested);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayIcon::ApplyTexts);

    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    ApplyTexts();
    m_shownIcon = iconId;
    m_tray->setIcon(IconOf(iconId));
    // On Wayland only a StatusNotifierItem host shows the icon. Without one, Qt would fall back to an X11 tray
    // window, which cannot exist there, and only warn that the platform lacks the signal it watches.
    if (!QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) ||
        QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
    }
}

void TrayIcon::SetIcon(int iconId)
{
    // Before Create, the id is only recorded; Create sets the picture itself.
    if (iconId == m_shownIcon) {
        return;
    }
    m_shownIcon = iconId;
    if (m_tray) {
        m_tray->setIcon(IconOf(iconId));
    }
}

void TrayIcon::Remove()
{
    if (m_tray) {
        m_tray->hide();
        m_tray.reset();
    }
    m_menu.reset();
    m_openAction = m_aboutAction = m_exitAction = nullptr;
    m_shownIcon = 0;
}

void TrayIcon::ApplyTexts()
{
    if (m_openAction != nullptr) {
        m_openAction->setText(qtText(m_texts, i18n::keys::kMenu11));
        m_aboutAction->setText(qtText(m_texts, i18n::keys::kMenu22));
        m_exitAction->setText(qtText(m_texts, i18n::keys::kMenu33));
    }
    if (m_tray) {
        m_tray->setToolTip(qtText(m_texts, i18n::keys::kKeyboardTrayDesc));
    }
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger) {
        return;
    }
    // An XEmbed tray reports a double click as a click followed by a double click: open once.
    if (m_lastOpen.isValid() && m_lastOpen.elapsed() < QApplication::doubleClickInterval() + 100) {
        return;
    }
    m_lastOpen.start();
    emit OpenRequested();
}

} // namespace keyvane::app
