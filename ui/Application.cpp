#include "Application.h"

#include "FileListPage.h"
#include "MainWindow.h"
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

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::applyLook() {
    QApplication::setStyle(new SkinStyle);
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    QApplication::setFont(font);
}

int Application::InitInstance(const QStringList& pdfFiles) {
    // One program per user session: a later start hands its PDFs to the running one and ends.
    SingleInstance instance;
    if (instance.start(pdfFiles) == SingleInstance::Start::HandedOver) return 0;
    applyLook();
    // The program's one settings store, handed to every window that reads or writes settings.
    const SettingsStore settings = SettingsStore::ofThisProgram();
    auto frame = std::make_unique<MainWindow>(settings);
    if (!pdfFiles.isEmpty()) {
        QTimer::singleShot(0, frame.get(), [frame = frame.get(), pdfFiles] {
            std::vector<std::string> paths;
            for (const QString& file : pdfFiles)
                paths.push_back(toBytes(file));
            if (frame->fileListPage() != nullptr) frame->fileListPage()->addDroppedFiles(paths);
        });
    }
    QObject::connect(&instance, &SingleInstance::filesHandedOver, frame.get(),
                     [frame = frame.get()](const QStringList& files) {
                         std::vector<std::string> paths;
                         for (const QString& file : files)
                             paths.push_back(toBytes(file));
                         frame->addHandedOverFiles(paths);
                         frame->bringToFront();
                     });
    // SIGTERM and SIGINT end the program in order: every event loop is left, and the windows go as
    // on a normal end (the page ends the files being converted and their records are logged; the
    // socket and the lock are released).
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, frame.get(),
                     [] { QCoreApplication::exit(0); });
    frame->exec();
    return 0;
}
