#pragma once

#include <QDBusConnection>
#include <QString>

// The program's progress on its taskbar or dock entry, where the desktop shows it: the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus, which KDE Plasma's task
// manager, docks such as Plank and Dash to Dock read. It names the program by its menu entry
// (Product::kAppId + ".desktop"). Where there is no session bus nothing is sent. Interface thread only.
class TaskbarProgress {
  public:
    // Signals on `sessionBus` (QDBusConnection::sessionBus() in the program).
    explicit TaskbarProgress(QDBusConnection sessionBus);

    // Shows `fraction` (0 to 1) of the work done; signals only when the shown figure changes (in
    // steps of a thousandth).
    void show(double fraction);
    // Takes the progress off the entry.
    void hide();

  private:
    void update(double progress, bool visible);

    QDBusConnection bus_;
    int shown_ = -1; // thousandths shown; -1 none
};
