#pragma once

class QWidget;

// Where the program's windows open, and what the window manager lets the user do with them.
//
// Every dialog, message box and file dialog belongs to the window it was opened from: it is that
// window's transient child, so the window manager (or, on Wayland, the compositor) keeps it above its
// owner and opens it centred over it; on X11 the program also centres it itself. Dialogs offer no
// maximise.
namespace WindowPlacement {

// Whether the program may place its top-level windows itself: false on Wayland, where only the
// compositor places them.
bool placesWindows();

// On X11, Qt 6's record of where a top-level lies (its QWindow's geometry) can fall back to the
// screen's corner shortly after the window manager has placed the frameless main window, while the
// widget keeps the true position. Pop-ups placed from that record (a drop-down list), dialogs centred
// from it, and moves the window manager is asked to make (a drag of the skin's strip) then start from
// the corner. This puts the widget's position back into the record. Nothing happens where the two agree
// or where windows are not placed.
void syncPosition(QWidget* window);

// Prepares `window` (a dialog or message box, not yet shown) to open as a transient child of
// `owner`'s window, centred over it, without a maximise button. `owner` may be null.
void belongTo(QWidget& window, QWidget* owner);

} // namespace WindowPlacement
