#include "PreferencesPage.h"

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

PreferencesPage::PreferencesPage(QWidget* host, const PageServices& services)
    : WindowPage(host), settings_(services.settings) {
    setObjectName(QStringLiteral("preferencesPage"));
    createControls();
    loadPreferences();
}

PreferencesPage::~PreferencesPage() {
    savePreferences();
}

void PreferencesPage::createControls() {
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

    connect(recordLogCheck_, &QCheckBox::clicked, this, &PreferencesPage::recordLogClicked);
    connect(chooseLogFolderButton_, &QPushButton::clicked, this, &PreferencesPage::chooseLogFolder);
    connect(logFolderEdit_, &QLineEdit::editingFinished, this, &PreferencesPage::checkLogFolder);
}

void PreferencesPage::loadPreferences() {
    const int afterAction = settings_.readInt(SettingKeys::after);
    const bool recordLog = settings_.ReadLogEnabled();
    showPath(*logFolderEdit_, settings_.ReadLogFolder());
    if (recordLog) setLogControlsEnabled(true);
    afterList_->setCurrentIndex(afterAction >= 0 && afterAction < afterList_->count() ? afterAction : -1);
    recordLogCheck_->setChecked(recordLog);
}

void PreferencesPage::savePreferences() {
    settings_.writeInt(SettingKeys::after, afterList_->currentIndex());
    settings_.writeInt(SettingKeys::log, recordLogCheck_->isChecked() ? 1 : 0);
    settings_.writeText(SettingKeys::logpath, pathIn(*logFolderEdit_));
}

void PreferencesPage::showEvent(QShowEvent* event) {
    WindowPage::showEvent(event);
    // Restoring the window shows the page again without its being hidden by a page switch.
    if (event->spontaneous() || shownAsPage_) return;
    shownAsPage_ = true;
    loadPreferences();
}

void PreferencesPage::hideEvent(QHideEvent* event) {
    WindowPage::hideEvent(event);
    // Only a page switch hides the page itself; minimising and closing the main window do not.
    if (event->spontaneous() || !isHidden()) return;
    shownAsPage_ = false;
    savePreferences();
}

void PreferencesPage::setLogControlsEnabled(bool enabled) {
    logFolderEdit_->setEnabled(enabled);
    chooseLogFolderButton_->setEnabled(enabled);
}

void PreferencesPage::recordLogClicked() {
    const bool recordLog = recordLogCheck_->isChecked();
    setLogControlsEnabled(recordLog);
    if (recordLog) checkLogFolder();
}

void PreferencesPage::chooseLogFolder() {
    const std::optional<QString> folder = FileDialogs::chooseFolder(
        this, QLatin1String(kChooseLogFolderTitle), "logFolderDialog",
        logFolderEdit_->text().isEmpty() ? DefaultLogFolder() : toBytes(logFolderEdit_->text()));
    if (!folder || folder->isEmpty()) return;
    logFolderEdit_->setText(*folder);
    checkLogFolder();
}

void PreferencesPage::checkLogFolder() {
    // An emptied box stands for the default folder, as it shows the next time.
    const std::string folder =
        logFolderEdit_->text().isEmpty() ? DefaultLogFolder() : pathIn(*logFolderEdit_);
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
