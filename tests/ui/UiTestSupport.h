#pragma once

#include "AfterActions.h"
#include "MainWindow.h"
#include "SettingsStore.h"
#include "TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Helpers for the desktop program's tests: they drive the real windows on Qt's offscreen platform,
// find widgets by object name and answer the program's modal windows through its seam
// (ModalWindows), with the answer set before the step that opens the window.

// The main function of a test program: an application with the program's look, on the offscreen
// platform unless another is asked for, with the system and session D-Bus buses out of reach, where
// any Qt warning about threads ends the test at once (a widget touched off the interface thread must
// not pass unnoticed), and where every modal window is answered by the test.
#define LUMARCH_UI_TEST_MAIN(TestClass)                                                                      \
    int main(int argc, char** argv) {                                                                        \
        prepareUiTestProcess();                                                                              \
        QApplication app(argc, argv);                                                                        \
        applyUiTestLook();                                                                                   \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

void prepareUiTestProcess();
void applyUiTestLook();

namespace UiTestDetail {
// Queues `answer` for the next modal window; it says whether the window was of the kind it answers.
void queueAnswer(std::function<bool(QWidget&)> answer);
} // namespace UiTestDetail

// Answers the next modal window the program opens — a dialog, a message box, a file dialog or a
// menu of type Window, shown but not run modally — with `handle`, which closes it as a user would (a
// window it leaves open is closed as cancelled). Answers are used in the order they were set. A
// modal window that no answer (and no MessageBoxAnswerer) is waiting for, or one of another kind than
// the next answer expects, fails the test and is cancelled.
template <class Window> void answerNext(std::function<void(Window*)> handle) {
    UiTestDetail::queueAnswer([handle = std::move(handle)](QWidget& window) {
        auto* typed = qobject_cast<Window*>(&window);
        if (typed == nullptr) return false;
        handle(typed);
        return true;
    });
}

// Forgets the answers no window has used, and says how many there were.
int discardUnusedAnswers();

// What a test sees of a message box it answered.
struct AnsweredBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* owner = nullptr; // the window it belongs to
    QString ownerName;        // the object name of the window that owns it; empty when none does
};

// While it lives, answers every message box that no answerNext is waiting for with `answer`, and
// keeps what each said.
class MessageBoxAnswerer {
  public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    const QList<AnsweredBox>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }
    // Answers `box` (called for each box).
    void answer(QMessageBox& box);

  private:
    QMessageBox::StandardButton answer_;
    QList<AnsweredBox> boxes_;
};

// Answers an open file or folder dialog as a user who types `names` into its name box and presses
// the accepting button would (selectFile would not do: it leaves the box alone once it has the focus).
void acceptFileDialogWith(QFileDialog* dialog, const QString& names);

// A scratch folder with the test's settings file and home folder ($HOME points into it while the
// object lives, so the default destination ~/Brindlex/Lumarch/ is made there).
class UiScratch {
  public:
    UiScratch();
    ~UiScratch();
    std::string path(const std::string& relative = "") const { return dir_.path() + relative; }
    std::string settingsFile() const { return path("Settings.ini"); }
    // The settings store of the test's settings file, as the program makes one at start.
    const SettingsStore& store() const { return store_; }
    std::string home() const { return path("home"); }
    // The settings file's content; empty when it does not exist.
    std::string settings() const;
    void writeSettings(const std::string& content) const;
    // Writes `content` to `relative`, making its folders.
    std::string writeFile(const std::string& relative, const std::string& content) const;
    // A small PDF of `pages` pages of text at `relative`.
    std::string writePdf(const std::string& relative, int pages = 1) const;

  private:
    TempDir dir_;
    SettingsStore store_{settingsFile()};
    QByteArray savedHome_;
};

// The desktop's default handler as a test wants it: while the object lives, an "xdg-open" of its own
// stands first on PATH, writes each target it is given to a file (one a line) and ends with `exitCode`
// (1, a handler that failed, unless told otherwise).
class FakeDesktopHandler {
  public:
    explicit FakeDesktopHandler(int exitCode = 1);
    ~FakeDesktopHandler();
    FakeDesktopHandler(const FakeDesktopHandler&) = delete;
    FakeDesktopHandler& operator=(const FakeDesktopHandler&) = delete;

    // The targets handed to it so far, in order.
    QStringList targets() const;

  private:
    TempDir dir_;
    QByteArray savedPath_;
};

// The main window of the program over `settings`, initialised, shown and active (so keys reach its
// focus widget); `workerPath` empty for the worker beside the executable.
std::unique_ptr<MainWindow> openMainWindow(const SettingsStore& settings, const std::string& workerPath = {});

// What the after-conversion actions would have started. The run's worker calls it.
class RecordingLauncher final : public SystemLauncher {
  public:
    bool start(const std::vector<std::string>& argv) override {
        std::lock_guard lock(mutex_);
        started_.push_back(argv);
        return true;
    }
    void exitProcess(int) override {}
    std::vector<std::vector<std::string>> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> started_;
};

// A widget of `frame` by object name; nullptr when there is none.
template <class Widget> Widget* child(QWidget* frame, const char* name) {
    return frame->findChild<Widget*>(QLatin1String(name));
}

// A left click on the frame's own surface at `at`: press and release there.
void clickFrame(MainWindow& frame, QPoint at);
