/*
 * Sends progress as a D-Bus signal, with show() and hide() checking shown_ first so that a
 * repeated figure or a second hide() sends nothing.
 */
#include "TaskbarProgress.h"

#include "ProductIdentity.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

TaskbarProgress::TaskbarProgress(QDBusConnection sessionBus) : bus_(std::move(sessionBus)) {}

void TaskbarProgress::show(double fraction) {
    // Clamped first, then rounded: 0.1234 gives 123, and 1.7 gives 1000.
    const int thousandths = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000));
    if (thousandths == shown_) return;
    shown_ = thousandths;
    update(thousandths / 1000.0, true);
}

void TaskbarProgress::hide() {
    // Nothing is on the entry: show() has not run yet, or hide() has already taken the progress
    // off.
    if (shown_ < 0) return;
    shown_ = -1;
    update(0.0, false);
}

void TaskbarProgress::update(double progress, bool visible) {
    if (!bus_.isConnected()) return;
    // Sent from the object path of the program's id: com.brindlex.Lumarch as /com/brindlex/Lumarch/...
    const QString appId = QString::fromUtf8(Product::kAppId);
    QString objectPath = QLatin1Char('/') + appId + QStringLiteral("/LauncherEntry");
    // D-Bus object paths allow no dots, while appId keeps its own for the .desktop name below.
    objectPath.replace(QLatin1Char('.'), QLatin1Char('/'));
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("progress"), progress},
                                 {QStringLiteral("progress-visible"), visible}};
    signal << QStringLiteral("application://") + appId + QStringLiteral(".desktop") << properties;
    bus_.send(signal);
}
