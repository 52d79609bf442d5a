/*
 * Sends one Notify call to the freedesktop notification service without waiting for an answer. It
 * first checks that the session bus is connected and that the service is registered on it.
 */
#include "app/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace vellumar {

void NotifyDesktop(const std::string& title, const std::string& body) {
    static const QString kService = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The registration check waits for the bus's answer, so a missing service ends the function
    // here quietly.
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(kService).value()) {
        return;
    }
    // A replaces_id of 0 asks for a new notification, and a timeout of -1 leaves the display time
    // to the server. The desktop-entry hint ties the notification to the application's desktop
    // file.
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                       kService, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, timeout
    notify << QStringLiteral("Vellumar") << 0u << QStringLiteral("vellumar")
           << QString::fromStdString(title) << QString::fromStdString(body) << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"),
                           QStringLiteral("example.vellumar.Vellumar")}}
           << -1;
    // No reply is awaited or read, so a notification that fails to show goes unnoticed.
    bus.asyncCall(notify);
}

}  // namespace vellumar
