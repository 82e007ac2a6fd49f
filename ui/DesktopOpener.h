#pragma once

#include <QUrl>

#include <functional>

// Opening a file, a web address or an e-mail address with the desktop's default handler (the browser,
// the mail program). The program opens through here; tests put their own opener in place to see what
// would be opened without starting anything.
namespace DesktopOpener {

using Opener = std::function<void(const QUrl& target)>;

// Hands `target` to the current opener. The desktop's opener starts the default handler (xdg-open)
// without a shell and without waiting for it; whether the handler succeeds is not reported.
void open(const QUrl& target);

// Makes `opener` the one `open` uses; an empty function puts the desktop's back.
void setOpener(Opener opener);

} // namespace DesktopOpener
