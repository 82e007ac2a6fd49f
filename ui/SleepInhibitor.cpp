#include "SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How long logind may take to answer; the run does not wait for it meanwhile.
constexpr int kCallTimeoutMs = 10000;

} // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection systemBus, QObject* parent)
    : QObject(parent), bus_(std::move(systemBus)) {}

SleepInhibitor::~SleepInhibitor() {
    release();
}

void SleepInhibitor::acquire(const QString& who, const QString& why) {
    if (wanted_) return;
    wanted_ = true;
    if (pending_ != nullptr || fd_ >= 0 || !bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << who << why << QStringLiteral("block");
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::takeAnswer);
}

void SleepInhibitor::takeAnswer(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    if (watcher == pending_) pending_ = nullptr;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (!wanted_ || reply.isError() || !reply.value().isValid()) {
        // No lock, or one nobody wants any more: the reply's own copy of the descriptor closes with it.
        emit answered(false);
        return;
    }
    fd_ = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    emit answered(fd_ >= 0);
}

void SleepInhibitor::release() {
    wanted_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
