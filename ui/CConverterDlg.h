#pragma once

#include <QDialog>

#include <array>
#include <string>

class CAbout;
class CMainDlg;
class CPPre;
class QLabel;
class SkinImage;

// The main window: a borderless frame drawn by its skin (banner with the caption "Lumarch", left
// panel, borders, its own minimise and close buttons), hosting the three pages — file list,
// preferences, help and about — and switching between them with three image buttons.
//
// The frame works out pointer hover and clicks itself over its hit rectangles (the skin's pictures
// let pointer events through): a button shows its hover picture while the pointer moves over it; a
// click counts where the left button is released, wherever it was pressed. A press on the top strip
// left of the minimise button moves the window.
//
// While a conversion run is active (WM_CONVERT_STATE, see ConvertStateEvent) the frame refuses to
// close — by its close button, the keyboard, the window manager or the taskbar — and to switch
// pages, with the busy warning "Converting, don't allow this operation."; minimising and moving
// still work. Enter and Escape never reach the frame or anything inside it.
//
// Keyboard and screen readers: the five skin buttons are buttons to assistive technology, with names
// and descriptions; Tab reaches them (the navigation buttons first, then the page shown, then
// minimise and close), a focused one draws a focus frame, and Space presses it like a click.
class CConverterDlg final : public QDialog {
    Q_OBJECT
  public:
    // Where the program's files are. Empty fields mean the program's own: Settings.ini beside the
    // executable of a portable copy, otherwise in the per-user configuration folder
    // (settingsPathForExecutable), and corvaset-worker beside the executable.
    struct Setup {
        std::string settingsFile;
        std::string workerPath;
    };

    explicit CConverterDlg(Setup setup = {});
    // Destroys the pages (they store their settings) while the frame is still whole.
    ~CConverterDlg() override;

    // Builds the window: fixes the settings path (g_szIniFile) before any page exists, shapes and lays
    // out the skin, creates the pages in the order About, file list, preferences, and shows the file
    // list page. Called once, before the window is shown.
    void OnInitDialog();
    // OnInitDialog, then runs the window modally until it closes; returns the dialog's result.
    int DoModal();

    CMainDlg* fileListPage() const { return fileListPage_; }
    CPPre* preferencesPage() const { return preferencesPage_; }
    CAbout* aboutPage() const { return aboutPage_; }
    // 1 file list, 2 preferences, 3 help and about.
    int currentPage() const { return currentPage_; }
    bool isRunActive() const { return runActive_ != 0; }

    // Hit rectangles in the frame's coordinates.
    QRect dragRect() const { return dragRect_; }
    QRect minimiseRect() const { return minimiseRect_; }
    QRect closeRect() const { return closeRect_; }
    QRect navigationRect(int page) const { return navigationRects_.at(static_cast<std::size_t>(page - 1)); }

  public slots:
    void reject() override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void layOutSkin();
    void showBusyWarning();
    // What a left click released at `at` does (the buttons' hit rectangles); false when it was
    // refused or closed the window, so nothing more may be done with it.
    bool clickAt(QPoint at);
    // The skin's five buttons for the keyboard and screen readers: names, descriptions, focus frame.
    void makeSkinButtonsAccessible(SkinImage* minimise, SkinImage* close);
    void orderFocusChain(SkinImage* minimise, SkinImage* close);
    void selectPage(int page);

    Setup setup_;
    QRect dragRect_, minimiseRect_, closeRect_;
    std::array<QRect, 3> navigationRects_;
    QRect contentRect_;

    CAbout* aboutPage_ = nullptr;
    CMainDlg* fileListPage_ = nullptr;
    CPPre* preferencesPage_ = nullptr;
    int currentPage_ = 1;
    int runActive_ = 0;

    QWidget* contentHost_ = nullptr;
    QLabel* caption_ = nullptr;
    SkinImage* minimiseHover_ = nullptr;
    SkinImage* closeHover_ = nullptr;
    std::array<SkinImage*, 3> navigationButtons_{};
    std::array<SkinImage*, 3> navigationHovers_{};
    std::array<SkinImage*, 3> markers_{};

    // A move by hand, where the window system cannot move the window itself.
    bool dragging_ = false;
    QPoint dragOffset_;
};
