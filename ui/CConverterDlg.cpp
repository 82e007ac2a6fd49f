#include "CConverterDlg.h"

#include "CAbout.h"
#include "CMainDlg.h"
#include "CPPre.h"
#include "ConvertStateEvent.h"
#include "DialogUnits.h"
#include "Settings.h"
#include "SkinArt.h"
#include "SkinImage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {

constexpr char kProductName[] = "Lumarch";
constexpr char kBusyWarning[] = "Converting, don't allow this operation.";

// The frame in dialog units, and the corner ellipse of its shape in pixels.
constexpr int kFrameWidthUnits = 515;
constexpr int kFrameHeightUnits = 326;
constexpr int kCornerEllipse = 15;

SkinImage* placeImage(QWidget* frame, SkinPicture picture, bool hover, int xUnits, int yUnits,
                      const char* name) {
    auto* image = new SkinImage(picture, hover, frame);
    image->setObjectName(QLatin1String(name));
    image->move(DialogUnits::toPixelsX(xUnits), DialogUnits::toPixelsY(yUnits));
    return image;
}

bool isEnterOrEscape(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

} // namespace

CConverterDlg::CConverterDlg(Setup setup) : setup_(std::move(setup)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
}

CConverterDlg::~CConverterDlg() {
    qApp->removeEventFilter(this);
    delete aboutPage_;
    delete fileListPage_;
    delete preferencesPage_;
}

int CConverterDlg::DoModal() {
    OnInitDialog();
    return exec();
}

void CConverterDlg::OnInitDialog() {
    setWindowIcon(iconResource(kProgramIcon));

    // Every page reads and writes the settings through this path, so it is fixed before any exists.
    if (setup_.settingsFile.empty())
        InitSettingsPath();
    else
        g_szIniFile = setup_.settingsFile;

    const QSize size(DialogUnits::toPixelsX(kFrameWidthUnits), DialogUnits::toPixelsY(kFrameHeightUnits));
    setFixedSize(size);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));

    setWindowTitle(QLatin1String(kProductName));
    QPalette skinGreen = palette();
    skinGreen.setColor(QPalette::Window, QColor(0x17, 0x4d, 0x28));
    setPalette(skinGreen);
    setMouseTracking(true);

    layOutSkin();

    // The pages, in the order About, file list, preferences, over the content host's whole area.
    aboutPage_ = new CAbout(contentHost_);
    fileListPage_ = new CMainDlg(contentHost_, setup_.workerPath);
    fileListPage_->OnInitDialog();
    preferencesPage_ = new CPPre(contentHost_);
    for (QWidget* page : {static_cast<QWidget*>(aboutPage_), static_cast<QWidget*>(fileListPage_),
                          static_cast<QWidget*>(preferencesPage_)}) {
        page->setGeometry(contentHost_->rect());
        page->hide();
    }
    fileListPage_->show();

    orderFocusChain(findChild<SkinImage*>(QStringLiteral("minimiseButton")),
                    findChild<SkinImage*>(QStringLiteral("closeButton")));
    qApp->installEventFilter(this);
}

void CConverterDlg::layOutSkin() {
    using DialogUnits::toPixels;

    SkinImage* banner = placeImage(this, SkinPicture::Banner, false, 0, 0, "banner");
    SkinImage* panelTop = placeImage(this, SkinPicture::PanelTop, false, 0, 36, "panelTop");
    placeImage(this, SkinPicture::PanelPicture, false, 0, 191, "panelPicture");
    SkinImage* borderRight = placeImage(this, SkinPicture::BorderRight, false, 509, 36, "borderRight");
    SkinImage* borderBottom = placeImage(this, SkinPicture::BorderBottom, false, 113, 317, "borderBottom");
    SkinImage* minimise = placeImage(this, SkinPicture::Minimise, false, 468, 0, "minimiseButton");
    minimiseHover_ = placeImage(this, SkinPicture::Minimise, true, 468, 0, "minimiseHover");
    SkinImage* close = placeImage(this, SkinPicture::Close, false, 488, 0, "closeButton");
    closeHover_ = placeImage(this, SkinPicture::Close, true, 488, 0, "closeHover");
    minimiseHover_->hide();
    closeHover_->hide();

    // Hit rectangles: the drag strip's placeholder, the two window buttons, the navigation placeholders.
    dragRect_ = toPixels(0, 0, 468, 20);
    minimiseRect_ = minimise->geometry();
    closeRect_ = close->geometry();
    navigationRects_ = {toPixels(10, 30, 90, 20), toPixels(10, 60, 90, 20), toPixels(10, 90, 90, 20)};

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
    caption_ = new QLabel(QLatin1String(kProductName), this);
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

    // The navigation buttons, each at the top-left corner of its placeholder, normal then hover.
    constexpr SkinPicture kButtons[] = {SkinPicture::NavFiles, SkinPicture::NavPreferences,
                                        SkinPicture::NavAbout};
    constexpr const char* kButtonNames[] = {"navFilesButton", "navPreferencesButton", "navAboutButton"};
    constexpr const char* kHoverNames[] = {"navFilesHover", "navPreferencesHover", "navAboutHover"};
    constexpr const char* kMarkerNames[] = {"pageMarker1", "pageMarker2", "pageMarker3"};
    constexpr int kMarkerY[] = {38, 68, 98};
    for (std::size_t i = 0; i < 3; ++i) {
        navigationButtons_[i] = new SkinImage(kButtons[i], false, this);
        navigationButtons_[i]->setObjectName(QLatin1String(kButtonNames[i]));
        navigationButtons_[i]->move(navigationRects_[i].topLeft());
        navigationHovers_[i] = new SkinImage(kButtons[i], true, this);
        navigationHovers_[i]->setObjectName(QLatin1String(kHoverNames[i]));
        navigationHovers_[i]->move(navigationRects_[i].topLeft());
        markers_[i] = placeImage(this, SkinPicture::Marker, false, 103, kMarkerY[i], kMarkerNames[i]);
    }
    makeSkinButtonsAccessible(minimise, close);

    // At the start the first button shows its hover picture until the pointer first moves elsewhere.
    navigationHovers_[1]->hide();
    navigationHovers_[2]->hide();
    markers_[1]->hide();
    markers_[2]->hide();
}

bool CConverterDlg::event(QEvent* event) {
    if (event->type() == ConvertStateEvent::kType) {
        runActive_ = static_cast<ConvertStateEvent*>(event)->running();
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

bool CConverterDlg::eventFilter(QObject* watched, QEvent* event) {
    // Enter and Escape are dropped before any control inside the frame sees them, so no key closes
    // the window, hides a page or presses a default button. Other windows (dialogs, message boxes,
    // menus) keep their keys.
    if (event->type() == QEvent::KeyPress && isEnterOrEscape(static_cast<QKeyEvent*>(event))) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CConverterDlg::reject() {
    // Every close that does not come through the close button (window manager, taskbar, keyboard)
    // ends here.
    if (runActive_ == 1) {
        showBusyWarning();
        return;
    }
    QDialog::reject();
}

void CConverterDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragRect_.contains(event->position().toPoint())) {
        if (windowHandle() == nullptr || !windowHandle()->startSystemMove()) {
            dragging_ = true;
            dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
        }
    }
    QDialog::mousePressEvent(event);
}

void CConverterDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    const QPoint at = event->position().toPoint();
    if (!contentRect_.contains(at)) { // the pages see their own pointer movements
        minimiseHover_->setVisible(minimiseRect_.contains(at));
        closeHover_->setVisible(closeRect_.contains(at));
        for (std::size_t i = 0; i < 3; ++i)
            navigationHovers_[i]->setVisible(navigationRects_[i].contains(at));
    }
    QDialog::mouseMoveEvent(event);
}

void CConverterDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mouseReleaseEvent(event);
    dragging_ = false;
    if (clickAt(event->position().toPoint())) QDialog::mouseReleaseEvent(event);
}

bool CConverterDlg::clickAt(QPoint at) {
    if (minimiseRect_.contains(at)) {
        minimiseHover_->hide();
        showMinimized();
    } else if (closeRect_.contains(at)) {
        if (runActive_ == 1) {
            showBusyWarning();
            return false;
        }
        accept();
        return false;
    } else {
        for (int page = 1; page <= 3; ++page) {
            if (!navigationRect(page).contains(at)) continue;
            if (runActive_ == 1) {
                showBusyWarning();
                return false;
            }
            selectPage(page);
            break;
        }
    }
    return true;
}

void CConverterDlg::makeSkinButtonsAccessible(SkinImage* minimise, SkinImage* close) {
    SkinImage::installAccessibility();
    struct Button {
        SkinImage* image;
        SkinImage* hover;
        const char* name;
        const char* description;
        QRect rect;
    };
    const Button buttons[] = {
        {navigationButtons_[0], navigationHovers_[0], "Convert",
         "Shows the file list page, where PDF files are collected and converted", navigationRects_[0]},
        {navigationButtons_[1], navigationHovers_[1], "Preferences",
         "Shows the preferences page: the log and what to do when a conversion ends", navigationRects_[1]},
        {navigationButtons_[2], navigationHovers_[2], "Help & About",
         "Shows the help and about page, with the help document and the update check", navigationRects_[2]},
        {minimise, minimiseHover_, "Minimise", "Minimises the Lumarch window", minimiseRect_},
        {close, closeHover_, "Close", "Closes Lumarch; refused while a conversion is running", closeRect_},
    };
    for (const Button& button : buttons) {
        // The keyboard presses a button as a click in the middle of its hit rectangle would.
        button.image->makeButton(QLatin1String(button.name), QLatin1String(button.description),
                                 [this, at = button.rect.center()] { clickAt(at); });
        button.image->setOverlay(button.hover);
    }
}

void CConverterDlg::orderFocusChain(SkinImage* minimise, SkinImage* close) {
    // Tab goes through the navigation buttons, then the page shown, then the window's own buttons.
    QWidget* last = this;
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain())
        last = next;
    if (last != close) {
        QWidget::setTabOrder(last, minimise);
        QWidget::setTabOrder(minimise, close);
    }
}

void CConverterDlg::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(contentRect_, Qt::white);
    QDialog::paintEvent(event);
}

void CConverterDlg::showBusyWarning() {
    QMessageBox::warning(this, QLatin1String(kProductName), QLatin1String(kBusyWarning));
}

void CConverterDlg::selectPage(int page) {
    if (page == currentPage_) return;
    currentPage_ = page;
    QWidget* const pages[] = {fileListPage_, preferencesPage_, aboutPage_};
    // Focus in the page that goes would pass on to whatever follows it in the Tab chain (the
    // minimise button); it goes to the navigation button of the page that comes instead.
    QWidget* const focused = QApplication::focusWidget();
    bool focusInPage = false;
    for (QWidget* each : pages)
        focusInPage = focusInPage || (focused != nullptr && each->isAncestorOf(focused));
    for (SkinImage* marker : markers_)
        marker->hide();
    for (QWidget* each : pages)
        each->hide();
    markers_[static_cast<std::size_t>(page - 1)]->show();
    pages[page - 1]->show();
    if (focusInPage) navigationButtons_[static_cast<std::size_t>(page - 1)]->setFocus(Qt::OtherFocusReason);
}
