#include "Application.h"

#include "FileListPage.h"
#include "MainWindow.h"
#include "ProductIdentity.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "SkinStyle.h"
#include "TerminationSignals.h"
#include "TextBytes.h"

#include <QFont>
#include <QStyleFactory>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The desktop ties the window to the menu entry and icon of this id (the Wayland app id).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(Product::kAppId));
}

void Application::applyLook() {
    QApplication::setStyle(new SkinStyle);
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    QApplication::setFont(font);
}

QList<QByteArray> Application::absolutePaths(const QList<QByteArray>& arguments,
                                             const QByteArray& currentFolder) {
    QList<QByteArray> paths;
    for (const QByteArray& argument : arguments) {
        if (argument.isEmpty()) continue;
        if (argument.startsWith('/'))
            paths << argument;
        else
            paths << currentFolder + (currentFolder.endsWith('/') ? "" : "/") + argument;
    }
    return paths;
}

int Application::run(const QList<QByteArray>& files) {
    // One program per user session: a later start hands its PDFs to the running one and ends.
    SingleInstance instance;
    // The token the desktop gave this start to bring a window to the front goes to the running program.
    if (instance.start(files, 5000, qgetenv("XDG_ACTIVATION_TOKEN")) == SingleInstance::Start::HandedOver)
        return 0;
    const QList<QByteArray> pdfFiles = instance.filesLeft();
    applyLook();
    // The program's one settings store, handed to every window that reads or writes settings.
    const SettingsStore settings = SettingsStore::ofThisProgram();
    auto frame = std::make_unique<MainWindow>(settings);
    if (!pdfFiles.isEmpty()) {
        QTimer::singleShot(0, frame.get(), [frame = frame.get(), pdfFiles] {
            std::vector<std::string> paths;
            for (const QByteArray& file : pdfFiles)
                paths.push_back(file.toStdString());
            if (frame->fileListPage() != nullptr) frame->fileListPage()->addDroppedFiles(paths);
        });
    }
    QObject::connect(
        &instance, &SingleInstance::filesHandedOver, frame.get(),
        [frame = frame.get()](const QList<QByteArray>& handed, const QByteArray& activationToken) {
            std::vector<std::string> paths;
            for (const QByteArray& file : handed)
                paths.push_back(file.toStdString());
            frame->addHandedOverFiles(paths);
            frame->bringToFront(activationToken, static_cast<int>(paths.size()));
        });
    // "Exit Program" after a run: the program ends through its event loop, so the windows store their
    // settings and the single-instance lock and socket are released in order.
    QObject::connect(
        frame->fileListPage(), &FileListPage::quitAsked, frame.get(), [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    // SIGTERM and SIGINT end the program in order: every event loop is left, and the windows go as
    // on a normal end (the page ends the files being converted and their records are logged; the
    // socket and the lock are released).
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, frame.get(),
                     [] { QCoreApplication::exit(0); });
    frame->exec();
    return 0;
}
