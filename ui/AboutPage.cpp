/*
 * Builds the page from controls at fixed dialog-unit positions, fills in the product's texts once,
 * and runs the update check and the user guide. A check is a round trip through the event loop:
 * checkForUpdates puts up the input block and asks the checker, whose finished signal leads to
 * showUpdateAnswer, which lifts the block and shows the dialog. The pointer waiting_ is both the
 * block and the sign that a check is under way. The constructor makes the controls first, since
 * the texts and the connections need them.
 */
#include "AboutPage.h"

#include "DesktopOpener.h"
#include "DialogUnits.h"
#include "FileSystem.h"
#include "LinkLabel.h"
#include "ProductIdentity.h"
#include "SettingsStore.h"
#include "TextBytes.h"
#include "UpdateDialog.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

// While it lives, the program takes no input and lets no window close, while every window goes on
// painting: mouse buttons, the wheel, keys, shortcuts, context menus, drags, drops and touches are
// dropped before any widget sees them, and close requests (the window manager's, the taskbar's, the
// keyboard's) are refused. The pointer shows the program is busy.
class AboutPage::InputBlock final : public QObject {
  public:
    InputBlock() {
        // A filter on the application object sees the events of the interface thread's objects
        // before they do, so this one filter covers every window.
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InputBlock() override {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
    }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close:
            event->ignore(); // a close event that is not delivered would otherwise count as accepted
            return true;
        // Paint, timer and queued-call events pass, which keeps the event loop working while the
        // answer is awaited.
        default:
            return false;
        }
    }
};

AboutPage::AboutPage(QWidget* host, const PageServices& services)
    : WindowPage(host), settings_(services.settings) {
    setObjectName(QStringLiteral("aboutPage"));
    createControls();
    showProductDetails();
    connect(helpButton_, &QPushButton::clicked, this, &AboutPage::openHelp);
    connect(updateButton_, &QPushButton::clicked, this, &AboutPage::checkForUpdates);
    connect(&checker_, &UpdateChecker::finished, this, &AboutPage::showUpdateAnswer);
}

// Defined here because deleting waiting_ needs the full InputBlock, which the header only
// declares. A page destroyed during a check lifts the block with it.
AboutPage::~AboutPage() = default;

void AboutPage::createControls() {
    using DialogUnits::create;
    title_ = create<QLabel>(this, "titleLine", 12, 12, 258, 8);
    create<QLabel>(
        this, "noticeLine",
        QStringLiteral("Copyright \u00a9 %1. All rights reserved.").arg(QString::fromUtf8(Product::kMaker)),
        12, 24, 215, 8);
    updateButton_ =
        create<QPushButton>(this, "updateButton", QStringLiteral("Check for Updates..."), 294, 12, 90, 14);
    updateButton_->setAccessibleName(QStringLiteral("Check for Updates"));
    updateButton_->setAccessibleDescription(
        QStringLiteral("Asks the maker's server whether a newer version of Lumarch has been published"));

    auto* group =
        create<QGroupBox>(this, "supportGroup", QStringLiteral("Feedback and Support"), 12, 72, 372, 90);
    create<QLabel>(this, "supportText", QStringLiteral("We provide free technical support."), 24, 84, 348, 8);
    // 60 units, so that the label's text fits the program's font.
    create<QLabel>(this, "homePageLabel", QStringLiteral("Home Page:"), 24, 102, 60, 8);
    homePageLink_ = new LinkLabel(this);
    homePageLink_->setObjectName(QStringLiteral("homePageLink"));
    // The group spans 12 to 384 units across, so a link from 24 to 372 keeps 12 units free on both
    // sides.
    homePageLink_->placeText(DialogUnits::toPixels(24, 114, 348, 8));
    create<QLabel>(this, "emailLabel", QStringLiteral("If you have any questions, please email to:"), 24, 132,
                   140, 8);
    // As wide as the group allows, so that a longer address still fits on its line.
    emailLink_ = new LinkLabel(this);
    emailLink_->setObjectName(QStringLiteral("emailLink"));
    emailLink_->placeText(DialogUnits::toPixels(24, 144, 348, 8));
    // The group box only frames the texts and links; they lie above it.
    group->lower();

    helpButton_ = create<QPushButton>(this, "helpButton", QStringLiteral("Help"), 24, 246, 50, 14);
    helpButton_->setAccessibleDescription(QStringLiteral("Opens the Lumarch user guide in your web browser"));

    // Each call puts its second widget right after its first, so the calls are made in the order
    // Tab is to follow.
    setTabOrder(updateButton_, homePageLink_);
    setTabOrder(homePageLink_, emailLink_);
    setTabOrder(emailLink_, helpButton_);
}

void AboutPage::showProductDetails() {
    const QString homePage = QString::fromUtf8(Product::kHomePage);
    const QString email = QString::fromUtf8(Product::kSupportEmail);
    title_->setText(titleLine());
    homePageLink_->setText(homePage);
    homePageLink_->setTarget(QUrl(homePage));
    homePageLink_->setAccessibleName(QStringLiteral("Home page"));
    homePageLink_->setAccessibleDescription(QStringLiteral("Opens %1 in your web browser").arg(homePage));
    emailLink_->setText(email);
    emailLink_->setTarget(QUrl(QStringLiteral("mailto:") + email));
    emailLink_->setAccessibleName(QStringLiteral("Support e-mail"));
    emailLink_->setAccessibleDescription(QStringLiteral("Writes an e-mail to %1").arg(email));
}

QString AboutPage::titleLine() {
    // One arg call with all three values fills the places in a single pass, so a percent sign and
    // digit inside a value is not taken for a place.
    return QStringLiteral("%1 %2  -  Version: %3")
        .arg(QString::fromUtf8(Product::kMaker), QString::fromUtf8(Product::kName),
             QString::fromUtf8(Product::kVersion));
}

std::string AboutPage::helpFile() {
    const std::string folder = ExecutableFolder();
    // The name is added without a separator, so the folder has to end in one. An unknown folder
    // stays empty instead of giving a bare "help.html", which would be looked up in the current
    // folder.
    return folder.empty() ? std::string() : folder + "help.html";
}

void AboutPage::openHelp() {
    const std::string file = helpFile();
    if (file.empty()) {
        DesktopOpener::tellNotOpened(
            QUrl::fromLocalFile(QStringLiteral("help.html")),
            QStringLiteral("The program's folder, which holds it, could not be found."), this);
        return;
    }
    DesktopOpener::openOrTell(QUrl::fromLocalFile(fromBytes(file)), this);
}

void AboutPage::checkForUpdates() {
    if (waiting_) return;
    // The block goes up before the question is sent: were finished emitted during the call itself,
    // the other order would leave a block that nothing lifts.
    waiting_ = std::make_unique<InputBlock>();
    checker_.QueryLatestVersion(QString::fromStdString(settings_.readText(SettingKeys::UpdateHost)));
}

void AboutPage::showUpdateAnswer(const UpdateChecker::Result& result) {
    // Lifted first, because the dialog is modal: with the block still up it would get no clicks or
    // keys and could not be closed. The empty pointer also lets the next check start.
    waiting_.reset();
    UpdateDialog dialog(window(), result);
    dialog.showModal();
}
