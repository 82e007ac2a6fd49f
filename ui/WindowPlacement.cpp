#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace WindowPlacement {

namespace {

// Centres the client area of the window it watches over its owner's window whenever it is shown.
// Dialogs take their final size only while they are shown (a message box fits its text in its show
// event, a file dialog takes its size hint after Qt has placed it), so the window is placed again on
// every resize until the show is over, before the window system maps it.
class Centring final : public QObject {
  public:
    explicit Centring(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            showing_ = true;
            centre(*window);
            QTimer::singleShot(0, this, [this] { showing_ = false; });
        } else if (event->type() == QEvent::Resize && showing_) {
            centre(*window);
        }
        return false;
    }

  private:
    static void centre(QWidget& window) {
        QWidget* owner = window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
        if (owner == nullptr || !placesWindows()) return;
        QRect placed(QPoint(), window.size());
        placed.moveCenter(owner->geometry().center());
        // Never off the owner's screen.
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() - placed.width())));
            placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() - placed.height())));
        }
        // The client area's geometry, which the window manager keeps where it is asked to, whatever
        // its frame.
        if (window.geometry() != placed) window.setGeometry(placed);
    }

    bool showing_ = false;
};

} // namespace

bool placesWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void syncPosition(QWidget* window) {
    if (window == nullptr || !window->isWindow() || !placesWindows()) return;
    QWindow* handle = window->windowHandle();
    if (handle == nullptr || !window->isVisible() || window->isMinimized()) return;
    if (handle->position() != window->pos()) handle->setPosition(window->pos());
}

void belongTo(QWidget& window, QWidget* owner) {
    // A dialog's title bar has a close button only: no maximise, no minimise.
    const Qt::WindowFlags kept =
        window.windowFlags() &
        ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMinMaxButtonsHint);
    window.setWindowFlags(kept | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QWidget* ownerWindow = owner != nullptr ? owner->window() : nullptr;
    if (ownerWindow == nullptr || ownerWindow == &window) return;
    syncPosition(ownerWindow);
    // The parent makes Qt name the owner as the window's transient parent when it creates it; a window
    // already made is told directly.
    if (window.parentWidget() == nullptr) window.setParent(ownerWindow, window.windowFlags());
    if (!window.property("centredOverOwner").toBool()) {
        window.setProperty("centredOverOwner", true);
        new Centring(window);
    }
    if (window.windowHandle() != nullptr && ownerWindow->windowHandle() != nullptr)
        window.windowHandle()->setTransientParent(ownerWindow->windowHandle());
}

} // namespace WindowPlacement
