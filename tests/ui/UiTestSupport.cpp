/*
 * Carries the state behind the UI tests: a queue of answers for modal windows, one standing
 * answerer for message boxes, and environment variables swapped while a scratch object lives.
 * prepareUiTestProcess() has to run before the QApplication is constructed; it installs the
 * message handler and makes answerModalWindow the receiver of the program's modal windows. A
 * window takes the front of the queue first, then the standing answerer if it is a message box,
 * and otherwise fails the test. UiScratch and FakeDesktopHandler change HOME and PATH in their
 * constructors and put the saved values back in their destructors.
 */
#include "UiTestSupport.h"

#include "Application.h"
#include "FileListPage.h"
#include "ModalWindows.h"
#include "PdfBuilder.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// What qInstallMessageHandler returned, so messages that do not end the test still get printed as
// before.
QtMessageHandler previousHandler = nullptr;

void failOnThreadWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Debug and info messages are exempt, so a harmless trace that mentions a thread passes; the
    // match is on text alone, so "QThread" in a warning counts too.
    if (type != QtDebugMsg && type != QtInfoMsg &&
        message.contains(QLatin1String("thread"), Qt::CaseInsensitive)) {
        std::fprintf(stderr, "A Qt warning about threads ends the test: %s\n", qPrintable(message));
        std::abort();
    }
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

std::deque<std::function<bool(QWidget&)>>& answers() {
    static std::deque<std::function<bool(QWidget&)>> queued;
    return queued;
}

// Not owned: the answerer made last, or null when none is in force.
MessageBoxAnswerer* standingAnswerer = nullptr;

// Every modal window of the program, while a test runs.
void answerModalWindow(QWidget& window) {
    const QString what = QStringLiteral("%1 \"%2\"")
                             .arg(QLatin1String(window.metaObject()->className()), window.windowTitle());
    if (!answers().empty()) {
        // Taken off the queue before it runs, so a window opened from inside the answer gets the
        // following one and not this one again.
        const std::function<bool(QWidget&)> next = std::move(answers().front());
        answers().pop_front();
        if (next(window)) return;
        // qFail records the failure and comes back here, so the return is needed to keep the
        // window from reaching the standing answerer as well.
        QTest::qFail(
            qPrintable(QStringLiteral("A %1 opened where the test expected another window").arg(what)),
            __FILE__, __LINE__);
        return;
    }
    // A file dialog fails this cast and goes on to the failure below, even while an answerer
    // lives.
    if (auto* box = qobject_cast<QMessageBox*>(&window); box != nullptr && standingAnswerer != nullptr) {
        standingAnswerer->answer(*box);
        return;
    }
    QTest::qFail(qPrintable(QStringLiteral("A %1 opened that the test did not answer").arg(what)), __FILE__,
                 __LINE__);
}

} // namespace

void prepareUiTestProcess() {
    // Qt picks its platform plugin when the application object is constructed; a value set by the
    // caller, such as xcb, is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Runs reach no real desktop: no lock on the machine's sleep, no notification on the tester's
    // screen. Tests that want buses start their own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumarch-test-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumarch-test-bus");
    previousHandler = qInstallMessageHandler(failOnThreadWarnings);
    ModalWindows::setAnswer(answerModalWindow);
}

void applyUiTestLook() {
    Application::applyLook();
}

void UiTestDetail::queueAnswer(std::function<bool(QWidget&)> answer) {
    answers().push_back(std::move(answer));
}

int discardUnusedAnswers() {
    const int unused = static_cast<int>(answers().size());
    answers().clear();
    return unused;
}

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
    standingAnswerer = this;
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    // With A made before B, destroying A leaves B in force; destroying B leaves none, even if A
    // still lives.
    if (standingAnswerer == this) standingAnswerer = nullptr;
}

void MessageBoxAnswerer::answer(QMessageBox& box) {
    QWidget* owner = box.parentWidget();
    // Recorded before the click, which closes the box and may let its owner go; ownerName is a
    // copy that stays readable then.
    boxes_.append({box.text(), box.windowTitle(), box.icon(), box.standardButtons(), owner,
                   owner != nullptr ? owner->objectName() : QString()});
    // button() gives null when the box does not offer answer_, and the box is then cancelled.
    if (QAbstractButton* button = box.button(answer_))
        button->click();
    else
        box.reject();
}

// dir_ is declared first because store_ takes its path from it; HOME is still the old one when it
// is saved.
UiScratch::UiScratch() : savedHome_(qgetenv("HOME")) {
    std::filesystem::create_directories(home());
    qputenv("HOME", QByteArray::fromStdString(home()));
}

UiScratch::~UiScratch() {
    qputenv("HOME", savedHome_);
    // Leftovers are dropped so they cannot answer windows of the next test; they are reported, not
    // counted as a failure.
    if (const int unused = discardUnusedAnswers())
        std::fprintf(stderr, "%d answer(s) set for windows that never opened\n", unused);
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
    // The temporary stream is closed at the end of this statement, so the content is on file when
    // the path is returned.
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

std::unique_ptr<MainWindow> openMainWindow(const SettingsStore& settings, const std::string& workerPath) {
    auto frame = std::make_unique<MainWindow>(settings, workerPath);
    frame->show();
    // Null tells the caller that the window was not shown, or below not activated, within Qt's
    // default wait.
    if (!QTest::qWaitForWindowExposed(frame.get())) return nullptr;
    // Keys go to the focus widget, which only an active window has.
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame.get())) return nullptr;
    return frame;
}

void clickFrame(MainWindow& frame, QPoint at) {
    QTest::mouseClick(&frame, Qt::LeftButton, Qt::NoModifier, at);
}

void acceptFileDialogWith(QFileDialog* dialog, const QString& names) {
    // This object name belongs to the line edit of Qt's own file dialog; a native one has no such
    // child.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, through the public slot
}

FakeDesktopHandler::FakeDesktopHandler(int exitCode) : savedPath_(qgetenv("PATH")) {
    const std::string script = dir_.file("xdg-open");
    {
        // The block closes the script before it is made executable and can be run.
        std::ofstream out(script, std::ios::binary);
        out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << dir_.file("targets") << "'\nexit " << exitCode
            << "\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Put in front so this xdg-open is found first, while the rest of PATH still serves other
    // commands.
    qputenv("PATH", QByteArray::fromStdString(dir_.path()) + ":" + savedPath_);
}

FakeDesktopHandler::~FakeDesktopHandler() {
    qputenv("PATH", savedPath_);
}

QStringList FakeDesktopHandler::targets() const {
    // Before the first call there is no file, and the loop ends at once with an empty list.
    std::ifstream in(dir_.file("targets"), std::ios::binary);
    QStringList lines;
    for (std::string line; std::getline(in, line);)
        lines << QString::fromStdString(line);
    return lines;
}
