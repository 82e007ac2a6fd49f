/*
 * Paints the page white through its palette and, while input is blocked, filters the application's
 * events to drop input meant for the page.
 */
#include "WindowPage.h"

#include <QApplication>
#include <QEvent>

WindowPage::WindowPage(QWidget* parent) : QWidget(parent) {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

void WindowPage::setInputBlocked(bool blocked) {
    if (blocked == inputBlocked_) return;
    inputBlocked_ = blocked;
    // Installed on the application because events for the page's controls go straight to them, not
    // through the page.
    if (blocked)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool WindowPage::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // True drops the event. A widget is not its own ancestor, so the page is tested separately.
    return widget != nullptr && (widget == this || isAncestorOf(widget));
}
