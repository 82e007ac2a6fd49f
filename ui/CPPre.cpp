#include "CPPre.h"

#include "DialogUnits.h"
#include "LogFolder.h"
#include "SettingKeys.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include <limits>

namespace {

constexpr char kChooseLogFolderTitle[] = "Select Log Folder";
constexpr char kProductName[] = "Lumarch";
constexpr char kLogFolderUnwritable[] =
    "The log cannot be written to the folder \"%1\": %2.\nChoose a folder you may write to.";

// The entries of the After Conversion list; an entry's index is its action number.
constexpr const char* kAfterActions[] = {"Do Nothing", "Shut Down",    "Stand By",   "Restart",
                                         "Log Off",    "Exit Program", "Open Output"};

QString fromBytes(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

std::string toBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

} // namespace

CPPre::CPPre(QWidget* host) : CPage(host) {
    setObjectName(QStringLiteral("preferencesPage"));
    createControls();
    LoadPreferences();
}

CPPre::~CPPre() {
    SavePreferences();
}

void CPPre::createControls() {
    using DialogUnits::create;
    afterLabel_ = create<QLabel>(this, "afterLabel", 24, 26, 58, 8);
    afterLabel_->setText(QStringLiteral("After Conversion:"));
    afterGroup_ = create<QGroupBox>(this, "afterGroup", 12, 6, 372, 40);
    afterGroup_->setTitle(QStringLiteral("After Conversion"));

    // The log group has no title of its own: "Record Log" sits on its top edge and serves as one. The
    // frame is drawn from the middle of the check box down, where a titled frame draws its line.
    logGroup_ = create<QGroupBox>(this, "logGroup", 12, 58, 372, 36);
    logGroup_->setAccessibleName(QStringLiteral("Log"));
    recordLogCheck_ = create<QCheckBox>(this, "recordLogCheck", 18, 54, 52, 10);
    recordLogCheck_->setText(QStringLiteral("Record Log"));
    // Filled white, hiding the frame's line behind its text (a button fills with its button colour).
    recordLogCheck_->setBackgroundRole(QPalette::Window);
    recordLogCheck_->setAutoFillBackground(true);
    logFolderEdit_ = create<QLineEdit>(this, "logFolderEdit", 24, 72, 318, 12);
    logFolderEdit_->setMaxLength(std::numeric_limits<int>::max());
    logFolderEdit_->setAccessibleName(QStringLiteral("Log folder"));
    logFolderEdit_->setEnabled(false);
    chooseLogFolderButton_ = create<QPushButton>(this, "chooseLogFolderButton", 348, 72, 26, 14);
    chooseLogFolderButton_->setText(QStringLiteral("..."));
    chooseLogFolderButton_->setAutoDefault(false);
    chooseLogFolderButton_->setAccessibleName(QStringLiteral("Choose the log folder"));
    chooseLogFolderButton_->setAccessibleDescription(
        QStringLiteral("Opens a folder chooser for the folder the log files are written to"));
    chooseLogFolderButton_->setEnabled(false);

    afterList_ = create<QComboBox>(this, "afterList", 96, 24, 186, 13);
    for (const char* action : kAfterActions)
        afterList_->addItem(QLatin1String(action));
    afterList_->setMaxVisibleItems(static_cast<int>(std::size(kAfterActions)));
    afterList_->setAccessibleName(QStringLiteral("After Conversion"));
    afterLabel_->setBuddy(afterList_);

    afterGroup_->lower();
    logGroup_->lower();

    // Tab follows the layout, top to bottom.
    setTabOrder(afterList_, recordLogCheck_);
    setTabOrder(recordLogCheck_, logFolderEdit_);
    setTabOrder(logFolderEdit_, chooseLogFolderButton_);

    connect(recordLogCheck_, &QCheckBox::clicked, this, &CPPre::OnRecordLog);
    connect(chooseLogFolderButton_, &QPushButton::clicked, this, &CPPre::OnChooseLogFolder);
    connect(logFolderEdit_, &QLineEdit::editingFinished, this, &CPPre::checkLogFolder);
}

void CPPre::LoadPreferences() {
    afterAction_ = ReadKeyInt(SettingKeys::after);
    recordLog_ = ReadKeyInt(SettingKeys::log);
    std::string folder = ReadKeyText(SettingKeys::logpath);
    if (folder.empty()) folder = DefaultLogFolder();
    logFolderEdit_->setText(fromBytes(folder));
    if (recordLog_ == 1) setLogControlsEnabled(true);
    UpdateData(false);
}

void CPPre::SavePreferences() {
    UpdateData(true);
    WriteKeyInt(SettingKeys::after, afterAction_);
    WriteKeyInt(SettingKeys::log, recordLog_);
    WriteKeyText(SettingKeys::logpath, toBytes(logFolderEdit_->text()));
}

void CPPre::showEvent(QShowEvent* event) {
    CPage::showEvent(event);
    // Restoring the window shows the page again without its being hidden by a page switch.
    if (event->spontaneous() || shownAsPage_) return;
    shownAsPage_ = true;
    LoadPreferences();
}

void CPPre::hideEvent(QHideEvent* event) {
    CPage::hideEvent(event);
    // Only a page switch hides the page itself; minimising and closing the main window do not.
    if (event->spontaneous() || !isHidden()) return;
    shownAsPage_ = false;
    SavePreferences();
}

void CPPre::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        afterAction_ = afterList_->currentIndex();
        recordLog_ = recordLogCheck_->isChecked() ? 1 : 0;
        return;
    }
    afterList_->setCurrentIndex(afterAction_ >= 0 && afterAction_ < afterList_->count() ? afterAction_ : -1);
    recordLogCheck_->setChecked(recordLog_ == 1);
}

void CPPre::setLogControlsEnabled(bool enabled) {
    logFolderEdit_->setEnabled(enabled);
    chooseLogFolderButton_->setEnabled(enabled);
}

void CPPre::OnRecordLog() {
    UpdateData(true);
    setLogControlsEnabled(recordLog_ != 0);
    if (recordLog_ != 0) checkLogFolder();
}

void CPPre::OnChooseLogFolder() {
    QFileDialog dialog(this, QLatin1String(kChooseLogFolderTitle), QDir::homePath());
    dialog.setObjectName(QStringLiteral("logFolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString folder = dialog.selectedFiles().constFirst();
    if (folder.isEmpty()) return;
    logFolderEdit_->setText(folder);
    checkLogFolder();
}

void CPPre::checkLogFolder() {
    // An emptied box stands for the default folder, as it shows the next time.
    const QString shown = logFolderEdit_->text();
    const std::string folder = shown.isEmpty() ? DefaultLogFolder() : toBytes(shown);
    const std::string problem = LogFolderProblem(folder);
    if (problem.empty()) return;
    const QString text =
        QLatin1String(kLogFolderUnwritable).arg(fromBytes(folder), QString::fromLocal8Bit(problem));
    // One warning at a time: a second finding while it is open replaces its text. Opened without a
    // loop of its own, so that a page switch that ends the editing goes on at once.
    if (logFolderWarning_ != nullptr) {
        logFolderWarning_->setText(text);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, QLatin1String(kProductName), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("logFolderWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    logFolderWarning_ = box;
    box->open();
}
