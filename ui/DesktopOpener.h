#pragma once

#include <QUrl>

#include <functional>

// Opening a file, a web address or an e-mail address with the desktop's default handler (the browser,
// the mail program). The program opens through here; tests put their own opener in place to see what
// would be opened without starting anything.
namespace DesktopOpener {

// Opens `target`; false when it could not be handed to a handler.
using Opener = std::function<bool(const QUrl& target)>;

// Hands `target` to the current opener and says whether it could. The desktop's opener starts the
// default handler (xdg-open) without a shell and without waiting for it; false when there is none
// or it cannot be started.
bool open(const QUrl& target);

// Makes `opener` the one `open` uses; an empty function puts the desktop's back.
void setOpener(Opener opener);

} // namespace DesktopOpener
