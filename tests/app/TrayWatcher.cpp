#include "TrayWatcher.h"

namespace keyvane::app::test {

void TrayWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
{
    items.append(service);
    senders.append(message.service());
    emit StatusNotifierItemRegistered(service);
}

} // namespace keyvane::app::test
