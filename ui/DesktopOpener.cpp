#include "DesktopOpener.h"

#include "ModalWindows.h"
#include "ProductIdentity.h"
#include "TextBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QWidget>

namespace DesktopOpener {

namespace {

constexpr char kHandler[] = "xdg-open";
constexpr char kNoHandler[] = "No program to open it was found, or it failed. Open it by hand.";

Opener& currentOpener() {
    static Opener opener;
    return opener;
}

// What xdg-open gets: a local file's absolute path, otherwise the address; empty for what could be
// read as an option. A path that is no UTF-8 goes as its file URL, whose escapes carry its bytes,
// which a program's argument taken as text would not.
QString handlerArgument(const QUrl& target) {
    if (target.isLocalFile()) {
        if (!isUtf8(localPath(target))) return target.toString(QUrl::FullyEncoded);
        return QFileInfo(target.toLocalFile()).absoluteFilePath();
    }
    const QString address = target.toString(QUrl::FullyEncoded);
    return address.startsWith(QLatin1Char('-')) ? QString() : address;
}

void startHandler(const QUrl& target, QWidget* owner) {
    const QString argument = handlerArgument(target);
    if (argument.isEmpty()) return tellNotOpened(target, QLatin1String(kNoHandler), owner);

    // The process object lives until the handler has ended, however long the page or the window that
    // asked lives, and goes with the application at the latest.
    auto* handler = new QProcess(QCoreApplication::instance());
    const QPointer<QWidget> asker(owner);
    handler->setProgram(QLatin1String(kHandler));
    handler->setArguments({argument});
    handler->setStandardInputFile(QProcess::nullDevice());
    handler->setStandardOutputFile(QProcess::nullDevice());
    handler->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(handler, &QProcess::finished, handler,
                     [handler, asker, target](int code, QProcess::ExitStatus status) {
                         handler->deleteLater();
                         if (status != QProcess::NormalExit || code != 0)
                             tellNotOpened(target, QLatin1String(kNoHandler), asker.data());
                     });
    QObject::connect(handler, &QProcess::errorOccurred, handler,
                     [handler, asker, target](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return; // the end follows and is told there
                         handler->deleteLater();
                         tellNotOpened(target, QLatin1String(kNoHandler), asker.data());
                     });
    handler->start();
}

} // namespace

QString shownTarget(const QUrl& target) {
    if (target.isLocalFile()) return QDir::toNativeSeparators(target.toLocalFile());
    return target.toDisplayString();
}

void tellNotOpened(const QUrl& target, const QString& why, QWidget* owner) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(Product::kName),
                                QStringLiteral("Could not open \"%1\".").arg(shownTarget(target)),
                                QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("notOpenedBox"));
    box->setInformativeText(why);
    box->setTextFormat(Qt::PlainText);
    // The path or address can be copied, to open it by hand.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setAttribute(Qt::WA_DeleteOnClose);
    ModalWindows::open(*box);
}

void openOrTell(const QUrl& target, QWidget* owner) {
    if (target.isEmpty()) return;
    if (currentOpener()) {
        if (!currentOpener()(target)) tellNotOpened(target, QLatin1String(kNoHandler), owner);
        return;
    }
    startHandler(target, owner);
}

void setOpener(Opener opener) {
    currentOpener() = std::move(opener);
}

} // namespace DesktopOpener
