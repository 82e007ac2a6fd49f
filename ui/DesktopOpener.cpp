#include "DesktopOpener.h"

#include <QDesktopServices>

namespace DesktopOpener {

namespace {

Opener& currentOpener() {
    static Opener opener;
    return opener;
}

} // namespace

bool open(const QUrl& target) {
    if (currentOpener()) return currentOpener()(target);
    return QDesktopServices::openUrl(target);
}

void setOpener(Opener opener) {
    currentOpener() = std::move(opener);
}

} // namespace DesktopOpener
