#include "UiTestSupport.h"

#include "CConverterApp.h"
#include "CMainDlg.h"
#include "PdfBuilder.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

QtMessageHandler previousHandler = nullptr;

void failOnThreadWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg &&
        message.contains(QLatin1String("thread"), Qt::CaseInsensitive)) {
        std::fprintf(stderr, "A Qt warning about threads ends the test: %s\n", qPrintable(message));
        std::abort();
    }
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

} // namespace

void prepareUiTestProcess() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Runs reach no real desktop: no lock on the machine's sleep, no notification on the tester's
    // screen. Tests that want buses start their own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumarch-test-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumarch-test-bus");
    previousHandler = qInstallMessageHandler(failOnThreadWarnings);
}

void applyUiTestLook() {
    CConverterApp::applyLook();
}

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            boxes_.append({box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                           box->parentWidget() != nullptr ? box->parentWidget()->objectName() : QString()});
            if (QAbstractButton* button = box->button(answer_))
                button->click();
            else
                box->reject();
        }
    });
    timer_.start();
}

UiScratch::UiScratch() : savedHome_(qgetenv("HOME")) {
    std::filesystem::create_directories(home());
    qputenv("HOME", QByteArray::fromStdString(home()));
}

UiScratch::~UiScratch() {
    qputenv("HOME", savedHome_);
}

std::string UiScratch::settings() const {
    std::ifstream in(settingsFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void UiScratch::writeSettings(const std::string& content) const {
    writeFile("Settings.ini", content);
}

std::string UiScratch::writeFile(const std::string& relative, const std::string& content) const {
    const std::string file = path(relative);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return file;
}

std::string UiScratch::writePdf(const std::string& relative, int pages) const {
    PdfBuilder pdf;
    for (int page = 1; page <= pages; ++page) {
        pdf.beginPage(300, 200);
        pdf.text(20, 150, "Page " + std::to_string(page) + " of " + relative);
    }
    const std::string file = path(relative);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    pdf.save(file);
    return file;
}

std::unique_ptr<CConverterDlg> openMainWindow(const std::string& settingsFile,
                                              const std::string& workerPath) {
    auto frame = std::make_unique<CConverterDlg>(CConverterDlg::Setup{settingsFile, workerPath});
    frame->OnInitDialog();
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) return nullptr;
    // Keys go to the focus widget, which only an active window has.
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame.get())) return nullptr;
    return frame;
}

void clickFrame(CConverterDlg& frame, QPoint at) {
    QTest::mouseClick(&frame, Qt::LeftButton, Qt::NoModifier, at);
}

bool runHasEnded(const CConverterDlg& frame) {
    return !frame.isRunActive() && !frame.fileListPage()->isRunning();
}

void acceptFileDialogWith(QFileDialog* dialog, const QString& names) {
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, through the public slot
}
