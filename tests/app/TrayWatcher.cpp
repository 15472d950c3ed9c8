/*
 * Records tray items as they register and gives tests two helpers to find and inspect one over
 * D-Bus. RegisterStatusNotifierItem appends to items and senders together, so the same index in
 * both lists describes one registration. ItemService reads the first registration back.
 * IconFingerprint asks that service for its IconName and IconPixmap and hashes both, so a test can
 * tell whether the icon changed.
 */
#include "TrayWatcher.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusVariant>

namespace keyvane::app::test {

// Both lists grow in step. A duplicate registration is kept as another pair. The signal carries
// the argument as given, whether it is a path or a name.
void TrayWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
{
    items.append(service);
    senders.append(message.service());
    emit StatusNotifierItemRegistered(service);
}

QString TrayWatcher::ItemService() const
{
    if (items.isEmpty()) {
        return {};
    }
    // A leading slash means an object path was registered, so the sender's bus name is the
    // service. For example, "/StatusNotifierItem" from ":1.42" gives ":1.42".
    return items.first().startsWith(QLatin1Char('/')) ? senders.first() : items.first();
}

QByteArray TrayWatcher::IconFingerprint(QDBusConnection& bus, const QString& service)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const char* property : {"IconName", "IconPixmap"}) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QString::fromLatin1(property);
        const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
        // A failed or empty reply to either property empties the whole result, even after IconName
        // was read.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        const QVariant value = reply.arguments().at(0).value<QDBusVariant>().variant();
        if (value.canConvert<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            argument.beginArray();
            while (!argument.atEnd()) {
                int width = 0;
                int height = 0;
                QByteArray data;
                argument.beginStructure();
                argument >> width >> height >> data;
                argument.endStructure();
                // The size goes in as "WxH" text, so equal bytes at different sizes hash
                // differently.
                hash.addData(QByteArray::number(width) + "x" + QByteArray::number(height));
                hash.addData(data);
            }
            argument.endArray();
        } else {
            hash.addData(value.toString().toUtf8());
        }
    }
    return hash.result();
}

} // namespace keyvane::app::test
