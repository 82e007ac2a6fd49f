#include "MainWindow.h"

#include "AboutPage.h"
#include "DialogUnits.h"
#include "FileListPage.h"
#include "ModalWindows.h"
#include "PreferencesPage.h"
#include "ProductIdentity.h"
#include "SkinArt.h"
#include "SkinImage.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

constexpr char kBusyWarning[] = "Converting, don't allow this operation.";
// How long after a request to come to the front the window must be active, else the title tells
// that files arrived.
constexpr int kArrivalCheckMs = 1000;

// One page of the main window: its navigation button's picture (SkinPictures::kNavigationButton...),
// the button's object names ("<button>Button", and "<button>Hover" for its hover picture), what
// screen readers call the button and say it does, and how the page is made.
struct PageRow {
    const char* picture;
    const char* button;
    const char* name;
    const char* description;
    WindowPage* (*create)(QWidget* host, const PageServices& services);
};

template <class Page> WindowPage* makePage(QWidget* host, const PageServices& services) {
    return new Page(host, services);
}

// The pages, in the order of their navigation buttons from the top; the first is shown at the start.
constexpr PageRow kPages[] = {
    {":/skin/nav-files.svg", "navFiles", "Convert",
     "Shows the file list page, where PDF files are collected and converted", makePage<FileListPage>},
    {":/skin/nav-preferences.svg", "navPreferences", "Preferences",
     "Shows the preferences page: the log and what to do when a conversion ends", makePage<PreferencesPage>},
    {":/skin/nav-about.svg", "navAbout", "Help & About",
     "Shows the help and about page, with the help document and the update check", makePage<AboutPage>},
};
constexpr int kPageCount = static_cast<int>(std::size(kPages));

// The frame in dialog units, and the corner ellipse of its shape in pixels.
constexpr int kFrameWidthUnits = 515;
constexpr int kFrameHeightUnits = 326;
constexpr int kCornerEllipse = 15;

SkinImage* placeImage(QWidget* frame, const SkinPicture& picture, bool hover, int xUnits, int yUnits,
                      const std::string& name) {
    auto* image = new SkinImage(picture, hover, frame);
    image->setObjectName(QString::fromStdString(name));
    image->move(DialogUnits::toPixelsX(xUnits), DialogUnits::toPixelsY(yUnits));
    return image;
}

bool isEnterOrEscape(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

} // namespace

MainWindow::MainWindow(const SettingsStore& settings, std::string workerPath)
    : settings_(settings), workerPath_(std::move(workerPath)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    buildWindow();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    for (WindowPage* page : pages_)
        delete page;
}

FileListPage* MainWindow::fileListPage() const {
    return page<FileListPage>();
}

PreferencesPage* MainWindow::preferencesPage() const {
    return page<PreferencesPage>();
}

AboutPage* MainWindow::aboutPage() const {
    return page<AboutPage>();
}

void MainWindow::buildWindow() {
    setWindowIcon(iconResource(Icon::Program));

    const QSize size(DialogUnits::toPixelsX(kFrameWidthUnits), DialogUnits::toPixelsY(kFrameHeightUnits));
    setFixedSize(size);
    // Rounded corners, where the window system cuts windows to a shape (X11). A Wayland window's mask
    // is only its input region, and Qt's Wayland platform sets it in the wrong unit when Qt scales the
    // window itself (QT_SCALE_FACTOR=1.5: only the top-left two thirds would take clicks); there the
    // whole window takes input, the corners' few pixels included.
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

    setWindowTitle(QString::fromUtf8(Product::kName));
    QPalette skinGreen = palette();
    skinGreen.setColor(QPalette::Window, QColor(0x17, 0x4d, 0x28));
    setPalette(skinGreen);
    setMouseTracking(true);

    layOutSkin();
    createPages();

    orderFocusChain(findChild<SkinImage*>(QStringLiteral("minimiseButton")),
                    findChild<SkinImage*>(QStringLiteral("closeButton")));
    qApp->installEventFilter(this);
}

void MainWindow::layOutSkin() {
    using DialogUnits::toPixels;
    namespace Skin = SkinPictures;

    SkinImage* banner = placeImage(this, Skin::Banner, false, 0, 0, "banner");
    SkinImage* panelTop = placeImage(this, Skin::PanelTop, false, 0, 36, "panelTop");
    placeImage(this, Skin::PanelPicture, false, 0, 191, "panelPicture");
    SkinImage* borderRight = placeImage(this, Skin::BorderRight, false, 509, 36, "borderRight");
    SkinImage* borderBottom = placeImage(this, Skin::BorderBottom, false, 113, 317, "borderBottom");
    SkinImage* minimise = placeImage(this, Skin::Minimise, false, 468, 0, "minimiseButton");
    minimiseHover_ = placeImage(this, Skin::Minimise, true, 468, 0, "minimiseHover");
    SkinImage* close = placeImage(this, Skin::Close, false, 488, 0, "closeButton");
    closeHover_ = placeImage(this, Skin::Close, true, 488, 0, "closeHover");
    minimiseHover_->hide();
    closeHover_->hide();

    // Hit rectangles: the drag strip's placeholder and the two window buttons.
    dragRect_ = toPixels(0, 0, 468, 20);
    minimiseRect_ = minimise->geometry();
    closeRect_ = close->geometry();

    // The content host fills the space between the left panel, the banner and the two borders.
    const int x = panelTop->geometry().right() + 1;
    const int y = banner->geometry().bottom() + 1;
    contentRect_ = QRect(x, y, borderRight->geometry().left() - x, borderBottom->geometry().top() - y);
    contentHost_ = new QWidget(this);
    contentHost_->setObjectName(QStringLiteral("contentHost"));
    contentHost_->setGeometry(contentRect_);
    QPalette white = contentHost_->palette();
    white.setColor(QPalette::Window, Qt::white);
    contentHost_->setPalette(white);
    contentHost_->setAutoFillBackground(true);

    // The caption, light green over the banner's capsule.
    caption_ = new QLabel(QString::fromUtf8(Product::kName), this);
    caption_->setObjectName(QStringLiteral("captionLabel"));
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    DialogUnits::place(caption_, 20, 5, 231, 16);
    QFont captionFont;
    captionFont.setFamilies(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    captionFont.setPixelSize(16);
    captionFont.setWeight(QFont::Bold);
    caption_->setFont(captionFont);
    QPalette captionColours = caption_->palette();
    captionColours.setColor(QPalette::WindowText, QColor(205, 230, 155));
    caption_->setPalette(captionColours);

    // Each page's navigation button, one under the other 30 units apart, normal then hover picture,
    // and its marker at the content's edge.
    for (int i = 0; i < kPageCount; ++i) {
        const PageRow& row = kPages[i];
        const SkinPicture picture{row.picture, Skin::kNavigationButtonWidth, Skin::kNavigationButtonHeight};
        navigationRects_.push_back(toPixels(10, 30 + 30 * i, 90, 20));
        SkinImage* button = new SkinImage(picture, false, this);
        button->setObjectName(QLatin1String(row.button) + QLatin1String("Button"));
        button->move(navigationRects_.back().topLeft());
        navigationButtons_.push_back(button);
        SkinImage* hover = new SkinImage(picture, true, this);
        hover->setObjectName(QLatin1String(row.button) + QLatin1String("Hover"));
        hover->move(navigationRects_.back().topLeft());
        navigationHovers_.push_back(hover);
        markers_.push_back(
            placeImage(this, Skin::Marker, false, 103, 38 + 30 * i, "pageMarker" + std::to_string(i + 1)));
    }
    makeSkinButtonsAccessible(minimise, close);

    // At the start the first button shows its hover picture until the pointer first moves elsewhere.
    for (int i = 1; i < kPageCount; ++i) {
        navigationHovers_[static_cast<std::size_t>(i)]->hide();
        markers_[static_cast<std::size_t>(i)]->hide();
    }
}

void MainWindow::createPages() {
    // Each over the content host's whole area; the first is shown.
    const PageServices services{settings_, workerPath_};
    for (const PageRow& row : kPages) {
        WindowPage* page = row.create(contentHost_, services);
        page->setGeometry(contentHost_->rect());
        page->hide();
        pages_.push_back(page);
    }
    pages_.front()->show();
    connect(fileListPage(), &FileListPage::runningChanged, this,
            [this](bool running) { runActive_ = running; });
    // Handed-over files that wait are added once what held them is over, after the page has done
    // with the event that ended it.
    connect(fileListPage(), &FileListPage::runningChanged, this, &MainWindow::addWaitingFiles,
            Qt::QueuedConnection);
    connect(fileListPage(), &FileListPage::additionEnded, this, &MainWindow::addWaitingFiles,
            Qt::QueuedConnection);
}

bool MainWindow::event(QEvent* event) {
    // A modal window over the frame has closed.
    if (event->type() == QEvent::WindowUnblocked)
        QMetaObject::invokeMethod(this, &MainWindow::addWaitingFiles, Qt::QueuedConnection);
    return QDialog::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Whatever a press in the window opens (a drop-down list, a dialog, a move of the window) is
    // placed from where the window system thinks the window lies: make that right first.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) WindowPlacement::syncPosition(this);
    }
    // Enter and Escape are dropped before any control inside the frame sees them, so no key closes
    // the window, hides a page or presses a default button. Other windows (dialogs, message boxes,
    // menus) keep their keys.
    if (event->type() == QEvent::KeyPress && isEnterOrEscape(static_cast<QKeyEvent*>(event))) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::reject() {
    // Every close that does not come through the close button (window manager, taskbar, keyboard)
    // ends here.
    if (runActive_) {
        showBusyWarning();
        return;
    }
    QDialog::reject();
}

void MainWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownBefore_ || event->spontaneous()) return;
    shownBefore_ = true;
    // Never a window button: Space there would minimise or close the window.
    FileListPage* files = fileListPage();
    if (files == nullptr) return;
    const char* first = files->jobList().rowCount() > 0 ? "fileList" : "addButton";
    if (auto* widget = files->findChild<QWidget*>(QLatin1String(first)))
        widget->setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragRect_.contains(event->position().toPoint())) {
        WindowPlacement::syncPosition(this);
        if (windowHandle() == nullptr || !windowHandle()->startSystemMove()) {
            dragging_ = true;
            dragPressAt_ = event->globalPosition().toPoint();
            dragWindowAt_ = pos();
        }
    }
    QDialog::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(dragWindowAt_ + (event->globalPosition().toPoint() - dragPressAt_));
        return;
    }
    const QPoint at = event->position().toPoint();
    if (!contentRect_.contains(at)) { // the pages see their own pointer movements
        minimiseHover_->setVisible(minimiseRect_.contains(at));
        closeHover_->setVisible(closeRect_.contains(at));
        for (std::size_t i = 0; i < navigationHovers_.size(); ++i)
            navigationHovers_[i]->setVisible(navigationRects_[i].contains(at));
    }
    QDialog::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mouseReleaseEvent(event);
    dragging_ = false;
    if (clickAt(event->position().toPoint())) QDialog::mouseReleaseEvent(event);
}

bool MainWindow::clickAt(QPoint at) {
    if (minimiseRect_.contains(at)) {
        minimiseHover_->hide();
        showMinimized();
    } else if (closeRect_.contains(at)) {
        if (runActive_) {
            showBusyWarning();
            return false;
        }
        accept();
        return false;
    } else {
        for (int page = 1; page <= kPageCount; ++page) {
            if (!navigationRect(page).contains(at)) continue;
            if (runActive_) {
                showBusyWarning();
                return false;
            }
            selectPage(page);
            break;
        }
    }
    return true;
}

void MainWindow::makeSkinButtonsAccessible(SkinImage* minimise, SkinImage* close) {
    SkinImage::installAccessibility();
    struct Button {
        SkinImage* image;
        SkinImage* hover;
        const char* name;
        QString description;
        QRect rect;
    };
    std::vector<Button> buttons;
    for (std::size_t i = 0; i < navigationButtons_.size(); ++i)
        buttons.push_back({navigationButtons_[i], navigationHovers_[i], kPages[i].name,
                           QLatin1String(kPages[i].description), navigationRects_[i]});
    const QString product = QString::fromUtf8(Product::kName);
    buttons.push_back({minimise, minimiseHover_, "Minimise",
                       QStringLiteral("Minimises the %1 window").arg(product), minimiseRect_});
    buttons.push_back({close, closeHover_, "Close",
                       QStringLiteral("Closes %1; refused while a conversion is running").arg(product),
                       closeRect_});
    for (const Button& button : buttons) {
        // The keyboard presses a button as a click in the middle of its hit rectangle would.
        button.image->makeButton(QLatin1String(button.name), button.description,
                                 [this, at = button.rect.center()] { clickAt(at); });
        button.image->setOverlay(button.hover);
    }
}

void MainWindow::orderFocusChain(SkinImage* minimise, SkinImage* close) {
    // Tab goes through the navigation buttons, then the page shown, then the window's own buttons.
    QWidget* last = this;
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain())
        last = next;
    if (last != close) {
        QWidget::setTabOrder(last, minimise);
        QWidget::setTabOrder(minimise, close);
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(contentRect_, Qt::white);
    QDialog::paintEvent(event);
}

void MainWindow::showBusyWarning() {
    ModalWindows::message(this, QMessageBox::Warning, QLatin1String(kBusyWarning));
}

void MainWindow::selectPage(int page) {
    if (page == currentPage_) return;
    currentPage_ = page;
    // Focus in the page that goes would pass on to whatever follows it in the Tab chain (the
    // minimise button); it goes to the navigation button of the page that comes instead.
    QWidget* const focused = QApplication::focusWidget();
    bool focusInPage = false;
    for (QWidget* each : pages_)
        focusInPage = focusInPage || (focused != nullptr && each->isAncestorOf(focused));
    for (SkinImage* marker : markers_)
        marker->hide();
    for (QWidget* each : pages_)
        each->hide();
    markers_[static_cast<std::size_t>(page - 1)]->show();
    pages_[static_cast<std::size_t>(page - 1)]->show();
    if (focusInPage) navigationButtons_[static_cast<std::size_t>(page - 1)]->setFocus(Qt::OtherFocusReason);
}

void MainWindow::addHandedOverFiles(const std::vector<std::string>& paths) {
    waitingFiles_.insert(waitingFiles_.end(), paths.begin(), paths.end());
    addWaitingFiles();
}

void MainWindow::addWaitingFiles() {
    FileListPage* files = fileListPage();
    if (waitingFiles_.empty() || files == nullptr) return;
    // The list takes no additions while a run is in progress or while it is adding files itself; and
    // none come in under a modal window, as no drop could.
    const QWidget* modal = QApplication::activeModalWidget(); // the frame itself runs modally
    if (files->isRunning() || files->jobList().isBusy() || (modal != nullptr && modal != this)) {
        if (files->isRunning()) files->showWaitingFiles(static_cast<int>(waitingFiles_.size()));
        return;
    }
    files->showWaitingFiles(0);
    const std::vector<std::string> paths = std::move(waitingFiles_);
    waitingFiles_.clear();
    files->addDroppedFiles(paths);
}

void MainWindow::bringToFront(const QByteArray& activationToken, int filesArrived) {
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    if (windowHandle() != nullptr) {
        // Qt's Wayland shell reads the token from the environment as it asks for the activation, and
        // takes it away once used; where the compositor offers no activation it stays unused, and goes.
        const bool withToken =
            !activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland");
        if (withToken) qputenv("XDG_ACTIVATION_TOKEN", activationToken);
        windowHandle()->requestActivate();
        if (withToken) qunsetenv("XDG_ACTIVATION_TOKEN");
    }
    // Whether the desktop let the window come to the front shows a moment later.
    filesArrivingUnseen_ += filesArrived;
    if (arrivalCheck_ == nullptr) {
        arrivalCheck_ = new QTimer(this);
        arrivalCheck_->setSingleShot(true);
        arrivalCheck_->setInterval(kArrivalCheckMs);
        // Once the user has the program in front, the title is the program's name again.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive || filesArrivedUnseen_ == 0) return;
            filesArrivedUnseen_ = 0;
            setWindowTitle(QString::fromUtf8(Product::kName));
        });
        connect(arrivalCheck_, &QTimer::timeout, this, [this] {
            const int arrived = std::exchange(filesArrivingUnseen_, 0);
            if (QGuiApplication::applicationState() == Qt::ApplicationActive) return;
            filesArrivedUnseen_ += arrived;
            if (filesArrivedUnseen_ > 0) setWindowTitle(titleWithFilesArrived(filesArrivedUnseen_));
            QApplication::alert(this);
        });
    }
    arrivalCheck_->start();
}

QString MainWindow::titleWithFilesArrived(int count) {
    const QString name = QString::fromUtf8(Product::kName);
    return count == 1 ? QStringLiteral("%1 - 1 file added").arg(name)
                      : QStringLiteral("%1 - %2 files added").arg(name).arg(count);
}
