#pragma once

#include "WindowPage.h"

#include <QDialog>

#include <string>
#include <vector>

class AboutPage;
class FileListPage;
class PreferencesPage;
class QLabel;
class QTimer;
class SettingsStore;
class SkinImage;

// The main window: a borderless frame drawn by its skin (banner with the caption "Lumarch", left
// panel, borders, its own minimise and close buttons), hosting its pages — file list, preferences,
// help and about (the table kPages in MainWindow.cpp) — and switching between them with image
// buttons, one per page.
//
// The frame works out pointer hover and clicks itself over its hit rectangles (the skin's pictures
// let pointer events through): a button shows its hover picture while the pointer moves over it; a
// click counts where the left button is released, wherever it was pressed. A press on the top strip
// left of the minimise button moves the window; the window system moves it where it can, else the
// window follows the pointer from where the press was.
//
// While a conversion run is active (the file list page's runningChanged) the frame refuses to
// close — by its close button, the keyboard, the window manager or the taskbar — and to switch
// pages, with the busy warning "Converting, don't allow this operation."; minimising and moving
// still work. Enter and Escape never reach the frame or anything inside it.
//
// Keyboard and screen readers: the skin's buttons (one per page, minimise and close) are buttons to
// assistive technology, with names and descriptions; Tab reaches them (the navigation buttons first, then the
// page shown, then minimise and close), a focused one draws a focus frame, and Space presses it like a click.
// When the window first shows, the focus is on the file list, or on Add while the list is empty.
class MainWindow final : public QDialog {
    Q_OBJECT
  public:
    // A window whose pages read and write `settings`, which must outlive it, and convert through the
    // worker at `workerPath` (empty: corvaset-worker beside the executable).
    explicit MainWindow(const SettingsStore& settings, std::string workerPath = {});
    // Destroys the pages (they store their settings) while the frame is still whole.
    ~MainWindow() override;

    // The page of type Page.
    template <class Page> Page* page() const {
        for (WindowPage* each : pages_)
            if (auto* found = qobject_cast<Page*>(each)) return found;
        return nullptr;
    }
    FileListPage* fileListPage() const;
    PreferencesPage* preferencesPage() const;
    AboutPage* aboutPage() const;
    // The page shown, counted from 1 in the order of the navigation buttons (1 file list, 2
    // preferences, 3 help and about).
    int currentPage() const { return currentPage_; }
    bool isRunActive() const { return runActive_; }

    // Hit rectangles in the frame's coordinates.
    QRect dragRect() const { return dragRect_; }
    QRect minimiseRect() const { return minimiseRect_; }
    QRect closeRect() const { return closeRect_; }
    QRect navigationRect(int page) const { return navigationRects_.at(static_cast<std::size_t>(page - 1)); }

    // PDFs another start of the program handed over (full paths): added to the file list as dropped
    // files are, as soon as the list takes additions — at once, or when the run in progress, the
    // modal window open or the addition under way has ended.
    void addHandedOverFiles(const std::vector<std::string>& paths);
    // Restores the window if it is minimised, raises it and asks for it to become the active window,
    // with `activationToken` where the desktop asks for one (Wayland; the token another start was
    // given). Where no window of the program is active a moment later (the desktop refused), the
    // title says how many files arrived meanwhile ("Lumarch - 2 files added") and the desktop is asked
    // to draw the user's attention to the window, until the program is active again.
    void bringToFront(const QByteArray& activationToken = {}, int filesArrived = 0);
    // The title's count of files that arrived while the window was not active; 0 when none.
    int filesArrivedUnseen() const { return filesArrivedUnseen_; }
    static QString titleWithFilesArrived(int count);

  public slots:
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Builds the window: shapes and lays out the skin, creates the pages and shows the first, the file
    // list page.
    void buildWindow();
    void layOutSkin();
    void showBusyWarning();
    // What a left click released at `at` does (the buttons' hit rectangles); false when it was
    // refused or closed the window, so nothing more may be done with it.
    bool clickAt(QPoint at);
    // The skin's five buttons for the keyboard and screen readers: names, descriptions, focus frame.
    void makeSkinButtonsAccessible(SkinImage* minimise, SkinImage* close);
    void orderFocusChain(SkinImage* minimise, SkinImage* close);
    void selectPage(int page);
    void createPages();
    // Adds the handed-over files that wait, when the file list takes them; else they wait for the
    // event that ends what holds them: the run's end, the end of the list's own addition, or the
    // modal window's close (the frame's WindowUnblocked).
    void addWaitingFiles();

    const SettingsStore& settings_;
    std::string workerPath_;
    QRect dragRect_, minimiseRect_, closeRect_;
    std::vector<QRect> navigationRects_; // one per page
    QRect contentRect_;

    std::vector<WindowPage*> pages_; // in the order of the navigation buttons
    int currentPage_ = 1;
    bool runActive_ = false;

    QWidget* contentHost_ = nullptr;
    QLabel* caption_ = nullptr;
    SkinImage* minimiseHover_ = nullptr;
    SkinImage* closeHover_ = nullptr;
    std::vector<SkinImage*> navigationButtons_;
    std::vector<SkinImage*> navigationHovers_;
    std::vector<SkinImage*> markers_;

    // A move by hand, where the window system cannot move the window itself: the pointer's and the
    // window's positions at the press, on the screen.
    bool dragging_ = false;
    QPoint dragPressAt_;
    QPoint dragWindowAt_;

    bool shownBefore_ = false;
    std::vector<std::string> waitingFiles_;
    int filesArrivedUnseen_ = 0;
    int filesArrivingUnseen_ = 0; // handed over since the last request to come to the front
    QTimer* arrivalCheck_ = nullptr;
};
