#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace keyvane::app::test {

// The watcher side of the StatusNotifierItem protocol, as a desktop's panel offers it: it records the items that
// register and says that a host is there to show them.
class TrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

public:
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const { return items; }

    QStringList items;
    QStringList senders;

    // The service of the first item: an item registers its service name, or its object path on the connection it
    // registered from.
    QString ItemService() const;
    // IconName and IconPixmap of the item at `service`, reduced to one fingerprint; empty when they cannot be read.
    static QByteArray IconFingerprint(QDBusConnection& bus, const QString& service);

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
};

} // namespace keyvane::app::test
