#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace WindowPlacement {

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
    // The parent makes Qt name the owner as the window's transient parent when it creates it, and
    // centre it over the owner when it is first shown; a window already made is told directly.
    if (window.parentWidget() == nullptr) window.setParent(ownerWindow, window.windowFlags());
    window.setAttribute(Qt::WA_Moved, false);
    if (window.windowHandle() != nullptr && ownerWindow->windowHandle() != nullptr)
        window.windowHandle()->setTransientParent(ownerWindow->windowHandle());
}

} // namespace WindowPlacement
