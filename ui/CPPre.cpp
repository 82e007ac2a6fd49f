#include "CPPre.h"

#include "DialogUnits.h"
#include "FileDialogs.h"
#include "LogFolder.h"
#include "ModalWindows.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TextBytes.h"

#include <QCheckBox>
#include <QComboBox>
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
constexpr char kLogFolderUnwritable[] =
    "The log cannot be written to the folder \"%1\": %2.\nChoose a folder you may write to.";

// The entries of the After Conversion list; an entry's index is its action number.
constexpr const char* kAfterActions[] = {"Do Nothing", "Shut Down",    "Stand By",   "Restart",
                                         "Log Off",    "Exit Program", "Open Output"};

} // namespace

CPPre::CPPre(QWidget* host, const PageServices& services) : CPage(host), settings_(services.settings) {
    setObjectName(QStringLiteral("preferencesPage"));
    createControls();
    LoadPreferences();
}

CPPre::~CPPre() {
    SavePreferences();
}

void CPPre::createControls() {
    using DialogUnits::create;
    auto* afterLabel = create<QLabel>(this, "afterLabel", QStringLiteral("After Conversion:"), 24, 26, 58, 8);
    auto* afterGroup =
        create<QGroupBox>(this, "afterGroup", QStringLiteral("After Conversion"), 12, 6, 372, 40);

    // The log group has no title of its own: "Record Log" sits on its top edge and serves as one. The
    // frame is drawn from the middle of the check box down, where a titled frame draws its line.
    auto* logGroup = create<QGroupBox>(this, "logGroup", 12, 58, 372, 36);
    logGroup->setAccessibleName(QStringLiteral("Log"));
    recordLogCheck_ = create<QCheckBox>(this, "recordLogCheck", QStringLiteral("Record Log"), 18, 54, 52, 10);
    // Filled white, hiding the frame's line behind its text (a button fills with its button colour).
    recordLogCheck_->setBackgroundRole(QPalette::Window);
    recordLogCheck_->setAutoFillBackground(true);
    logFolderEdit_ = create<QLineEdit>(this, "logFolderEdit", 24, 72, 318, 12);
    logFolderEdit_->setMaxLength(std::numeric_limits<int>::max());
    logFolderEdit_->setAccessibleName(QStringLiteral("Log folder"));
    logFolderEdit_->setEnabled(false);
    chooseLogFolderButton_ =
        create<QPushButton>(this, "chooseLogFolderButton", QStringLiteral("..."), 348, 72, 26, 14);
    chooseLogFolderButton_->setAccessibleName(QStringLiteral("Choose the log folder"));
    chooseLogFolderButton_->setAccessibleDescription(
        QStringLiteral("Opens a folder chooser for the folder the log files are written to"));
    chooseLogFolderButton_->setEnabled(false);

    afterList_ = create<QComboBox>(this, "afterList", 96, 24, 186, 13);
    for (const char* action : kAfterActions)
        afterList_->addItem(QLatin1String(action));
    afterList_->setMaxVisibleItems(static_cast<int>(std::size(kAfterActions)));
    afterList_->setAccessibleName(QStringLiteral("After Conversion"));
    afterLabel->setBuddy(afterList_);

    afterGroup->lower();
    logGroup->lower();

    // Tab follows the layout, top to bottom.
    setTabOrder(afterList_, recordLogCheck_);
    setTabOrder(recordLogCheck_, logFolderEdit_);
    setTabOrder(logFolderEdit_, chooseLogFolderButton_);

    connect(recordLogCheck_, &QCheckBox::clicked, this, &CPPre::OnRecordLog);
    connect(chooseLogFolderButton_, &QPushButton::clicked, this, &CPPre::OnChooseLogFolder);
    connect(logFolderEdit_, &QLineEdit::editingFinished, this, &CPPre::checkLogFolder);
}

void CPPre::LoadPreferences() {
    afterAction_ = settings_.readInt(SettingKeys::after);
    recordLog_ = settings_.readInt(SettingKeys::log);
    logFolderEdit_->setText(fromBytes(settings_.ReadLogFolder()));
    if (recordLog_ == 1) setLogControlsEnabled(true);
    UpdateData(false);
}

void CPPre::SavePreferences() {
    UpdateData(true);
    settings_.writeInt(SettingKeys::after, afterAction_);
    settings_.writeInt(SettingKeys::log, recordLog_);
    settings_.writeText(SettingKeys::logpath, toBytes(logFolderEdit_->text()));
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
    const std::optional<QString> folder =
        FileDialogs::chooseFolder(this, QLatin1String(kChooseLogFolderTitle), "logFolderDialog");
    if (!folder || folder->isEmpty()) return;
    logFolderEdit_->setText(*folder);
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
    if (logFolderWarning_ != nullptr && logFolderWarning_->isVisible()) {
        logFolderWarning_->setText(text);
        return;
    }
    logFolderWarning_ = ModalWindows::notify(this, QMessageBox::Warning, text, "logFolderWarning");
}
