#pragma once

#include <QApplication>
#include <QStringList>

// The application: runs the whole program as one modal main window (MainWindow).
class Application final : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);

    // Runs the program: the main window until it is closed. `pdfFiles`, full paths named on the
    // command line, are added to the file list once the window is up, like dropped files. When the
    // program already runs in the user's session, hands `pdfFiles` to it instead and returns at once
    // (SingleInstance); the running one adds them the same way and comes to the front. Returns the
    // process's exit code, 0.
    int InitInstance(const QStringList& pdfFiles = {});

    // The look all windows of the program share: the Fusion style (as SkinStyle draws it), and as the
    // windows' font an 11-pixel sans — Tahoma where it is installed, else Liberation Sans, else DejaVu Sans.
    static void applyLook();
};
