#include "DesktopOpener.h"

#include <QDesktopServices>

namespace DesktopOpener {

namespace {

Opener& currentOpener() {
    static Opener opener;
    return opener;
}

} // namespace

void open(const QUrl& target) {
    if (currentOpener())
        currentOpener()(target);
    else
        QDesktopServices::openUrl(target);
}

void setOpener(Opener opener) {
    currentOpener() = std::move(opener);
}

} // namespace DesktopOpener
