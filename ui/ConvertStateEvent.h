#pragma once

#include <QEvent>

// The main window's run-state notification: 1 when a run starts, 0 when it has ended. While it holds
// 1 the main window refuses to close or to switch pages.
constexpr int WM_CONVERT_STATE = 0x7EA;

// WM_CONVERT_STATE as a Qt event: the file list page sends it (QCoreApplication::sendEvent, on the
// interface thread, so it is handled before the send returns) to the main window when a run starts
// (running 1) and when it has ended (running 0). The main window keeps `running` as its run-active
// flag and accepts the event.
class ConvertStateEvent final : public QEvent {
  public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + WM_CONVERT_STATE - 0x400);

    explicit ConvertStateEvent(int running) : QEvent(kType), running_(running) {}
    int running() const { return running_; }

  private:
    int running_;
};
