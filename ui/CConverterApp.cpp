/*
 * Sets the look shared by the windows, then runs the main window modally until it closes; the exit
 * code is 0.
 */
#include "CConverterApp.h"

#include "CConverterDlg.h"
#include "CMainDlg.h"

#include <QFile>
#include <QFont>
#include <QStyleFactory>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

CConverterApp::CConverterApp(int& argc, char** argv) : QApplication(argc, argv) {}

void CConverterApp::applyLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    QApplication::setFont(font);
}

int CConverterApp::InitInstance(const QStringList& pdfFiles) {
    applyLook();
    auto frame = std::make_unique<CConverterDlg>();
    if (!pdfFiles.isEmpty()) {
        // The timer fires once DoModal runs its event loop, after the pages are made; adding the
        // files directly here would come before the file list page exists.
        QTimer::singleShot(0, frame.get(), [page = frame.get(), pdfFiles] {
            std::vector<std::string> paths;
            for (const QString& file : pdfFiles)
                paths.push_back(QFile::encodeName(file).toStdString());
            if (page->fileListPage() != nullptr) page->fileListPage()->addDroppedFiles(paths);
        });
    }
    frame->DoModal();
    return 0;
}
