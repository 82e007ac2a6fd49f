#pragma once

#include <QDBusConnection>
#include <QString>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications.Notify on the session bus). Sent without waiting for an answer;
// where there is no bus or no service, nothing is shown and nothing is said. A notification names the
// program's menu entry (Product::kAppId) as its sender, so the desktop shows the program's name and
// icon with it. Interface thread only.
class DesktopNotifier {
  public:
    // Notifies through `sessionBus` (QDBusConnection::sessionBus() in the program).
    explicit DesktopNotifier(QDBusConnection sessionBus);

    // Shows `summary` with `body` in the name of the application `appName`.
    void notify(const QString& appName, const QString& summary, const QString& body);

  private:
    QDBusConnection bus_;
};
