/*
 * Builds the whole dialog in its constructor from a result that is already complete, so nothing
 * here waits for the network. createControls has to run first, because showAnswer fills the labels
 * and the link through the pointers it sets. The link starts hidden and appears on one path only,
 * when the published version is greater than the running one.
 */
#include "UpdateDialog.h"

#include "DialogUnits.h"
#include "LinkLabel.h"
#include "ModalWindows.h"
#include "ProductIdentity.h"

#include <QLabel>
#include <QPushButton>

#include <charconv>

namespace {

constexpr char kCaption[] = "Check for new version";
constexpr char kCannotConnect[] = "Cannot connect to remote server.";
constexpr char kHttpError[] = "The update server answered with error %1.";
constexpr char kNotAVersion[] = "The update server's answer was not a version number.";
constexpr char kDownloadLatest[] = "Download latest version:";
constexpr char kRunningLatest[] = "You are running the latest version.";

// In dialog units, like the positions in createControls. OK reaches 204 + 50 = 254 across and 72 +
// 14 = 86 down, so a control that is moved or widened past 262 by 93 would be cut off.
constexpr int kWidthUnits = 262;
constexpr int kHeightUnits = 93;

} // namespace

UpdateDialog::UpdateDialog(QWidget* owner, const UpdateChecker::Result& result)
    : QDialog(owner), result_(result) {
    DialogUnits::setUpDialog(this, "updateDialog", QLatin1String(kCaption), kWidthUnits, kHeightUnits);
    createControls();
    showAnswer();
}

void UpdateDialog::createControls() {
    using DialogUnits::create;
    okButton_ = create<QPushButton>(this, "okButton", QStringLiteral("OK"), 204, 72, 50, 14);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    create<QLabel>(this, "runningVersionLabel", QStringLiteral("Your version is: "), 12, 12, 52, 8);
    create<QLabel>(this, "latestVersionLabel", QStringLiteral("Current version is:"), 12, 30, 60, 8);
    runningVersion_ = create<QLabel>(this, "runningVersion", 78, 12, 174, 8);
    runningVersion_->setAccessibleDescription(QStringLiteral("The version of Lumarch you are running"));
    latestVersion_ = create<QLabel>(this, "latestVersion", 78, 30, 174, 8);
    latestVersion_->setAccessibleDescription(QStringLiteral("The latest version published by the maker"));
    verdict_ = create<QLabel>(this, "verdict", 12, 48, 240, 8);

    downloadLink_ = new LinkLabel(this);
    downloadLink_->setObjectName(QStringLiteral("downloadLink"));
    downloadLink_->placeText(DialogUnits::toPixels(12, 60, 240, 8));
    downloadLink_->setAccessibleName(QStringLiteral("Download the latest version"));
    // Qt shows children along with their parent unless they were hidden explicitly; without this
    // an empty link would appear with every verdict.
    downloadLink_->hide();

    // The link, when it shows, comes before OK.
    setTabOrder(downloadLink_, okButton_);
}

int UpdateDialog::showModal() {
    return ModalWindows::exec(*this);
}

void UpdateDialog::showAnswer() {
    runningVersion_->setText(formatVersion(Product::kVersionNumber));
    // The link precedes OK in the tab order, so the focus is given to OK by name.
    okButton_->setFocus();
    if (result_.failure != UpdateChecker::Failure::None) {
        if (result_.failure == UpdateChecker::Failure::HttpError)
            verdict_->setText(QString::fromLatin1(kHttpError).arg(result_.status));
        else if (result_.failure == UpdateChecker::Failure::NotAVersion)
            verdict_->setText(QLatin1String(kNotAVersion));
        else
            verdict_->setText(QLatin1String(kCannotConnect));
        // Leaves latestVersion_ empty and the link hidden; a publishedVersion still at its default
        // 0 would otherwise read "v 0.0".
        return;
    }
    latestVersion_->setText(formatVersion(result_.publishedVersion));
    // Compares the numbers, not the texts shown: 5.04 against 5.0 offers the download although
    // both read "v 5.0". An equal or lower published version counts as running the latest.
    if (result_.publishedVersion > Product::kVersionNumber) {
        verdict_->setText(QLatin1String(kDownloadLatest));
        const QUrl download(QString::fromUtf8(Product::kDownloadPage));
        downloadLink_->setText(download.toString());
        downloadLink_->setTarget(download);
        downloadLink_->setAccessibleDescription(
            QStringLiteral("Opens %1 in your web browser").arg(download.toString()));
        downloadLink_->show();
    } else {
        verdict_->setText(QLatin1String(kRunningLatest));
    }
}

QString UpdateDialog::formatVersion(float version) {
    // std::to_chars rounds like printf in the "C" locale, whatever the user's locale says.
    char digits[64];
    // The largest float has 39 digits before the point, so a sign, the point and one decimal bring
    // it to 42 of the 64 bytes.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits,
                                                   static_cast<double>(version), std::chars_format::fixed, 1);
    if (end.ec != std::errc()) return QStringLiteral("v ?");
    // std::to_chars writes no terminating zero, so the length comes from end.ptr.
    return QStringLiteral("v ") + QString::fromLatin1(digits, end.ptr - digits);
}
