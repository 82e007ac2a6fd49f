#pragma once

#include <QUrl>

#include <functional>

class QWidget;

// Opening a file, a folder, a web address or an e-mail address with the desktop's default handler
// (the browser, the file manager, the mail program), and telling the user when that fails. Every
// command that opens something goes through openOrTell; tests put their own opener in place to see
// what would be opened without starting anything.
namespace DesktopOpener {

// Opens `target`; false when it could not be handed to a handler.
using Opener = std::function<bool(const QUrl& target)>;

// Hands `target` to the default handler and returns at once. The desktop's opener starts xdg-open
// without a shell and hears its end on the interface thread without waiting for it; when it cannot
// be started, or ends with an error (no handler for the target, a handler that failed, a target that
// is not there), a message box of `owner` says what could not be opened, with the path or address
// selectable, and what to do. An opener put in place by setOpener is asked instead, and its false
// is told the same way.
void openOrTell(const QUrl& target, QWidget* owner);

// The message box that says `target` could not be opened and `why` (the box's informative text),
// shown without waiting for it to be closed: a window of `owner`, or of none once `owner` is gone.
void tellNotOpened(const QUrl& target, const QString& why, QWidget* owner);

// How the path or address of `target` reads for the user: a local file's path, otherwise the address.
QString shownTarget(const QUrl& target);

// Makes `opener` the one openOrTell uses; an empty function puts the desktop's back.
void setOpener(Opener opener);

} // namespace DesktopOpener
