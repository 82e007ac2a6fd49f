#include "CAbout.h"

#include "CUpDlg.h"
#include "DesktopOpener.h"
#include "DialogUnits.h"
#include "FileSystem.h"
#include "HyperLink.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr char kProductName[] = "Lumarch";
constexpr char kHomePage[] = LUMARCH_HOME_PAGE;
constexpr char kSupportEmail[] = LUMARCH_SUPPORT_EMAIL;

QLabel* makeLabel(QWidget* page, const char* objectName, const QString& text, int x, int y, int width,
                  int height) {
    auto* label = new QLabel(text, page);
    label->setObjectName(QLatin1String(objectName));
    DialogUnits::place(label, x, y, width, height);
    return label;
}

QPushButton* makeButton(QWidget* page, const char* objectName, const char* text, int x, int y, int width,
                        int height) {
    auto* button = new QPushButton(QLatin1String(text), page);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    DialogUnits::place(button, x, y, width, height);
    return button;
}

} // namespace

CAbout::CAbout(QWidget* host) : CPage(host) {
    setObjectName(QStringLiteral("aboutPage"));
    createControls();
    OnInitDialog();
    connect(helpButton_, &QPushButton::clicked, this, &CAbout::OnHelp);
    connect(updateButton_, &QPushButton::clicked, this, &CAbout::OnCheckForUpdates);
}

void CAbout::createControls() {
    title_ = makeLabel(this, "titleLine", QString(), 12, 12, 258, 8);
    makeLabel(this, "noticeLine",
              QStringLiteral("Copyright \u00a9 %1. All rights reserved.")
                  .arg(QString::fromUtf8(LUMARCH_MAKER_NAME)),
              12, 24, 215, 8);
    updateButton_ = makeButton(this, "updateButton", "Check for Updates...", 294, 12, 90, 14);
    updateButton_->setAccessibleName(QStringLiteral("Check for Updates"));
    updateButton_->setAccessibleDescription(
        QStringLiteral("Asks the maker's server whether a newer version of Lumarch has been published"));

    auto* group = new QGroupBox(QStringLiteral("Feedback and Support"), this);
    group->setObjectName(QStringLiteral("supportGroup"));
    DialogUnits::place(group, 12, 72, 372, 90);
    makeLabel(this, "supportText", QStringLiteral("We provide free technical support."), 24, 84, 348, 8);
    // Wider than the template's 40 units, which the Windows font just filled: ours needs a little more.
    makeLabel(this, "homePageLabel", QStringLiteral("Home Page:"), 24, 102, 60, 8);
    homePageLink_ = new HyperLink(this);
    homePageLink_->setObjectName(QStringLiteral("homePageLink"));
    homePageLink_->placeText(DialogUnits::toPixels(24, 114, 348, 8));
    makeLabel(this, "emailLabel", QStringLiteral("If you have any questions, please email to:"), 24, 132, 140,
              8);
    // As wide as the group allows, so that a longer address still fits on its line.
    emailLink_ = new HyperLink(this);
    emailLink_->setObjectName(QStringLiteral("emailLink"));
    emailLink_->placeText(DialogUnits::toPixels(24, 144, 348, 8));
    // The group box only frames the texts and links; they lie above it.
    group->lower();

    helpButton_ = makeButton(this, "helpButton", "Help", 24, 246, 50, 14);
    helpButton_->setAccessibleDescription(QStringLiteral("Opens the Lumarch user guide in your web browser"));

    setTabOrder(updateButton_, homePageLink_);
    setTabOrder(homePageLink_, emailLink_);
    setTabOrder(emailLink_, helpButton_);
}

void CAbout::OnInitDialog() {
    const QString homePage = QString::fromUtf8(kHomePage);
    const QString email = QString::fromUtf8(kSupportEmail);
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

QString CAbout::titleLine() {
    const QString version = QString::asprintf("Version: %0.1f", static_cast<double>(CUpDlg::kRunningVersion));
    return QStringLiteral("Brindlex %1  -  %2").arg(QLatin1String(kProductName), version);
}

std::string CAbout::helpFile() {
    const std::string folder = ExecutableFolder();
    return folder.empty() ? std::string() : folder + "help.html";
}

void CAbout::OnHelp() {
    const std::string file = helpFile();
    if (file.empty()) return;
    DesktopOpener::open(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file))));
}

void CAbout::OnCheckForUpdates() {
    CUpDlg dialog(window());
    dialog.DoModal();
}
