#pragma once

#include <QWidget>

#include <string>

class SettingsStore;

// What the main window hands every page it makes: the program's settings and where its conversion
// worker is (empty: corvaset-worker beside the executable).
struct PageServices {
    const SettingsStore& settings;
    std::string workerPath;
};

// What the main window's pages share: a child window painted white, laid out in dialog units, and a
// way to take no input for a while (the file list page while it adds many files) without greying
// its controls. Enter and Escape never reach a page's controls: the main window discards them for
// every window inside it.
class WindowPage : public QWidget {
    Q_OBJECT
  public:
    explicit WindowPage(QWidget* parent);

    // While blocked, presses, releases, double clicks, keys, drags and drops aimed at the page or any
    // of its controls are dropped before they arrive; painting and the mouse wheel go on.
    void setInputBlocked(bool blocked);
    bool isInputBlocked() const { return inputBlocked_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool inputBlocked_ = false;
};
