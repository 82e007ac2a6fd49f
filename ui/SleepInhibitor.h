#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

// Keeps the machine from suspending while the program works, through systemd-logind: an inhibitor
// lock "sleep:idle" in mode "block", taken with org.freedesktop.login1.Manager.Inhibit on the system
// bus. Logind hands back a descriptor; the lock holds while it is open and ends when it is closed —
// by release(), by the destructor, or by the system when the process ends in any way.
//
// Where the bus or logind is missing, or refuses, nothing is held and nothing is said: the program
// carries on. The call does not wait for logind; a release before its answer drops the lock it
// brings. Interface thread only.
class SleepInhibitor final : public QObject {
    Q_OBJECT
  public:
    // Locks through logind on `systemBus` (QDBusConnection::systemBus() in the program).
    explicit SleepInhibitor(QDBusConnection systemBus, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Asks for the lock in the name of `who`, for the reason `why`; nothing while it is wanted already.
    void acquire(const QString& who, const QString& why);
    // Gives the lock up (or drops the one still on its way).
    void release();
    // Whether logind has granted the lock and it is held.
    bool isHeld() const { return fd_ >= 0; }

  signals:
    // Logind has answered an acquire(): `held` when the lock is now held.
    void answered(bool held);

  private:
    void takeAnswer(QDBusPendingCallWatcher* watcher);

    QDBusConnection bus_;
    bool wanted_ = false;
    int fd_ = -1;
    QDBusPendingCallWatcher* pending_ = nullptr;
};
