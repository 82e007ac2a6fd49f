#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

// Every modal window of the program opens through here: its dialogs, message boxes, file dialogs and
// context menus. One place runs them, each as a transient child of the window it was opened from and
// centred over it (WindowPlacement); and a test answers them as a user would (setAnswer) without
// racing a timer against them.
namespace ModalWindows {

// Runs `dialog` modally until it is closed; returns its result (QDialog::Accepted or Rejected).
int exec(QDialog& dialog);

// Shows `menu` at the screen position `at` until a command is chosen or the menu is closed; returns the
// chosen command, nullptr when none was.
QAction* exec(QMenu& menu, const QPoint& at);

// A message box owned by `owner`, captioned with the program's name: `icon`, `text` (a "\r\n" in it
// breaks the line) and `buttons`. Returns the button pressed; `escape` when the box was closed in
// another way (Escape, the window's close button). An `escape` that is none of `buttons` is not shown:
// Escape and closing then answer it rather than one of the buttons shown.
QMessageBox::StandardButton message(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton escape = QMessageBox::Ok);

// Shows `dialog` modal to its window and returns at once (QDialog::open), for what must not hold up
// what goes on meanwhile (a run's end, a page switch).
void open(QDialog& dialog);

// A message box as message() makes it, with only OK, named `objectName`, shown with open(); it
// deletes itself when it is closed. Returns it (for a text that changes while it is open).
QMessageBox* notify(QWidget* owner, QMessageBox::Icon icon, const QString& text, const char* objectName);

// For tests: `answer` gets every modal window instead of a user, shown but not run modally, and closes
// it as a user would before it returns (a button, accept or reject, a menu command); a window it
// leaves open is closed as cancelled. An empty function gives the windows back to the user.
using Answer = std::function<void(QWidget& window)>;
void setAnswer(Answer answer);

} // namespace ModalWindows
