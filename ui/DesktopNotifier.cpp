#include "DesktopNotifier.h"

#include "ProductIdentity.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier(QDBusConnection sessionBus) : bus_(std::move(sessionBus)) {}

void DesktopNotifier::notify(const QString& appName, const QString& summary, const QString& body) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromUtf8(Product::kAppId)}};
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's).
    call << appName << 0u << QString() << summary << body << QStringList() << hints << -1;
    // No answer is awaited: whether it was shown changes nothing for the program.
    call.setAutoStartService(true);
    bus_.asyncCall(call);
}
