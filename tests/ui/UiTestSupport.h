#pragma once

#include "CConverterDlg.h"
#include "TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

// Helpers for the desktop program's tests: they drive the real windows on Qt's offscreen platform,
// find widgets by object name and answer modal windows from a timer.

// The main function of a test program: an application with the program's look, on the offscreen
// platform unless another is asked for, with the system and session D-Bus buses out of reach, where
// any Qt warning about threads ends the test at once (a widget touched off the interface thread must
// not pass unnoticed).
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

// What a test sees of a message box it answered.
struct AnsweredBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString ownerName; // the object name of the window that owns it; empty when none does
};

// Answers every message box that opens while it lives with `answer`, and keeps what each said.
class MessageBoxAnswerer {
  public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    const QList<AnsweredBox>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

  private:
    QTimer timer_;
    QMessageBox::StandardButton answer_;
    QList<AnsweredBox> boxes_;
};

// Calls `handle` once with the first visible top-level widget of type `Window` (a dialog or a menu
// that a test's next step opens and runs modally), from a timer; `handle` must close it.
template <class Window> void whenOpened(std::function<void(Window*)> handle) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<Window*>(widget);
            if (window == nullptr || !window->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            handle(window);
            return;
        }
    });
    timer->start();
}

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
    QByteArray savedHome_;
};

// The main window over `settingsFile`, initialised and shown; `workerPath` empty for the worker beside
// the executable.
std::unique_ptr<CConverterDlg> openMainWindow(const std::string& settingsFile,
                                              const std::string& workerPath = {});

// A widget of `frame` by object name; nullptr when there is none.
template <class Widget> Widget* child(QWidget* frame, const char* name) {
    return frame->findChild<Widget*>(QLatin1String(name));
}

// A left click on the frame's own surface at `at`: press and release there.
void clickFrame(CConverterDlg& frame, QPoint at);

// Whether the last run has ended all through: the window has heard so and the run's worker has let go
// of the page. The worker clears its own state a moment after its last call to the window, and a
// Convert click in between would be taken as a stop request, so a test waits for this before it
// clicks Convert again.
bool runHasEnded(const CConverterDlg& frame);
