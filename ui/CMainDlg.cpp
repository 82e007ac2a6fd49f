/*
 * Collects the PDFs to convert, takes the output choices and starts or stops a conversion.
 * Buttons, menu, keys and drops end in calls to the job list, which answers through listener
 * callbacks that set selection and buttons and clear an outdated run summary. Convert gathers the
 * page's values into a request, has it prepared and hands it to the run; the run's reports then
 * reach the handlers at the end, which pass them to the list, the progress feedback or both. While
 * a run is active, editing is refused and the main window is told. Output settings are loaded at
 * the first showing and saved when the page is switched away or destroyed.
 */
#include "CMainDlg.h"

#include "CBase.h"
#include "CDirdlg.h"
#include "ChildProcessConverterInvoker.h"
#include "ConvertStateEvent.h"
#include "DesktopOpener.h"
#include "DialogUnits.h"
#include "FileDialogs.h"
#include "FileListAccessibility.h"
#include "FileSystem.h"
#include "JobListCtrl.h"
#include "JobListModel.h"
#include "ModalWindows.h"
#include "RunFeedback.h"
#include "RunProgressPanel.h"
#include "SettingsStore.h"
#include "SkinArt.h"
#include "TextBytes.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <limits>
#include <map>

namespace {

constexpr char kChooseDestinationTitle[] = "Please choose destination folder:";
constexpr char kConvertText[] = "Convert";
constexpr char kStopText[] = "Stop";
constexpr char kStoppingText[] = "Stopping...";
constexpr char kStoppingTip[] = "The run stops after the current file.";
// Both placeholders are filled by a single arg() call, so a folder name that itself contains "%2"
// is not filled in a second time.
constexpr char kDestinationNotWritten[] = "The output folder \"%1\" could not be written: %2. Choose another "
                                          "output folder in the options and convert again.";
// During a long addition the window paints at most this often.
constexpr int kPaintIntervalMs = 15;

// An empty path leaves the choice of worker program to the invoker's default constructor.
std::unique_ptr<ConverterInvoker> makeInvoker(const std::string& workerPath) {
    if (workerPath.empty()) return std::make_unique<ChildProcessConverterInvoker>();
    return std::make_unique<ChildProcessConverterInvoker>(workerPath);
}

// What the start of a run says and asks, as message boxes of the page.
class PageDialogue final : public RunDialogue {
  public:
    explicit PageDialogue(QWidget* page) : page_(page) {}
    void refuse(const std::string& message) override {
        ModalWindows::message(page_, QMessageBox::Critical, QString::fromStdString(message));
    }
    // Anything but Yes counts as a refusal, and No is the default button, so a hasty Enter does
    // not start the run.
    bool askContinue(const std::string& question) override {
        return ModalWindows::message(page_, QMessageBox::Information, QString::fromStdString(question),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }

  private:
    // Not owned. The dialogue lives only for one call of OnConvert, which the page outlives.
    QWidget* page_;
};

} // namespace

// The run takes the invoker by reference, and members are initialised in the order of their
// declaration, so invoker_ has to stay declared before run_.
CMainDlg::CMainDlg(QWidget* host, const PageServices& services)
    : CPage(host), settings_(services.settings), invoker_(makeInvoker(services.workerPath)),
      run_(std::make_unique<ConversionRun>(*invoker_)) {
    setObjectName(QStringLiteral("fileListPage"));
    setAcceptDrops(true);
    createControls();
    jobList_.addListener(this);
    // The feedback needs the progress panel, so it comes after createControls. List callbacks such
    // as rowsInserted use feedback_ without a test; the job list must therefore not change between
    // addListener and this line.
    feedback_ = std::make_unique<RunFeedback>(*progressPanel_, *this);
    // Given as a question instead of a value, so the list can ask for the state at the moment
    // input arrives.
    list_->setIgnoreInput([this] { return isRunning(); });

    connect(addButton_, &QPushButton::clicked, this, &CMainDlg::OnAddFiles);
    connect(addFolderButton_, &QPushButton::clicked, this, &CMainDlg::OnAddFolder);
    connect(removeButton_, &QPushButton::clicked, this,
            [this] { jobList_.RemoveSelected(list_->selectedRows(), confirmer()); });
    connect(upButton_, &QPushButton::clicked, this, [this] { jobList_.MoveUp(list_->selectedRows()); });
    connect(downButton_, &QPushButton::clicked, this, [this] { jobList_.MoveDown(list_->selectedRows()); });
    connect(convertButton_, &QToolButton::clicked, this, &CMainDlg::OnConvert);
    connect(settingsButton_, &QPushButton::clicked, this, &CMainDlg::OnSettings);
    // clicked is sent for the user's clicks but not for setChecked, so UpdateData(false) does not
    // reach these two handlers. That is why LoadOutputSettings enables or disables the destination
    // controls itself.
    connect(sameFolderRadio_, &QRadioButton::clicked, this, [this] { setDestinationControlsEnabled(false); });
    connect(destinationRadio_, &QRadioButton::clicked, this, [this] { setDestinationControlsEnabled(true); });
    connect(chooseDestinationButton_, &QPushButton::clicked, this, &CMainDlg::OnChooseDestination);
    connect(openDestinationButton_, &QPushButton::clicked, this, &CMainDlg::OnOpenDestination);
    connect(list_, &JobListCtrl::leftClicked, this, &CMainDlg::OnListClick);
    connect(list_, &JobListCtrl::rightClicked, this, &CMainDlg::OnListRightClick);
    connect(list_, &JobListCtrl::keyDown, this, &CMainDlg::OnListKey);
    connect(list_, &JobListCtrl::dropped, this, &CMainDlg::addDroppedUrls);
    connect(list_, &JobListCtrl::doubleClicked, this,
            [this](const QModelIndex& index) { OnOpenResult(index.row()); });
}

CMainDlg::~CMainDlg() {
    // The main window never closes during a run; should the program be ended under one all the same,
    // the run stops after its current file. Its worker never waits for this thread, so waiting for it
    // here ends; what it would still report is dropped with the page.
    run_->requestStop();
    run_->waitForIdle();
    jobList_.removeListener(this);
    // Read from the widgets, so it has to happen while they exist. A page that was never shown has
    // not loaded its settings, and saving it would overwrite the stored ones with blanks.
    if (pageInitialised_) SaveOutputSettings();
    // The list's model hears the job list, which goes before the page's children.
    delete list_;
}

// The numbers are x, y, width and height in dialog units. The right column runs from 318 to 384:
// Add takes 318 to 366 (48 wide), the folder button 366 to 384 (18 wide), and the buttons below
// them the full 66. The output group ends on the same edge, 84 + 300 = 384, so a change to one
// width usually means changing its neighbours.
void CMainDlg::createControls() {
    using DialogUnits::create;
    list_ = new JobListCtrl(this, jobList_);
    list_->setObjectName(QStringLiteral("fileList"));
    DialogUnits::place(list_, 12, 6, 300, 204);

    addButton_ = create<QPushButton>(this, "addButton", QStringLiteral("Add"), 318, 6, 48, 14);
    addFolderButton_ = create<QPushButton>(this, "addFolderButton", QStringLiteral("..."), 366, 6, 18, 14);
    removeButton_ = create<QPushButton>(this, "removeButton", QStringLiteral("Remove"), 318, 24, 66, 14);
    upButton_ = create<QPushButton>(this, "upButton", QStringLiteral("Up"), 318, 42, 66, 14);
    downButton_ = create<QPushButton>(this, "downButton", QStringLiteral("Down"), 318, 60, 66, 14);
    for (QPushButton* button : {addButton_, removeButton_, upButton_, downButton_})
        button->setIconSize(QSize(16, 16));

    convertButton_ =
        create<QToolButton>(this, "convertButton", QLatin1String(kConvertText), 318, 168, 66, 44);
    convertButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    convertButton_->setIconSize(QSize(32, 32));
    progressPanel_ = new RunProgressPanel(this);

    auto* outputGroup = create<QGroupBox>(this, "outputGroup", QStringLiteral("Output"), 84, 216, 300, 54);
    sameFolderRadio_ = create<QRadioButton>(
        this, "sameFolderRadio", QStringLiteral("Save in the same folder  as source"), 96, 228, 126, 10);
    destinationRadio_ =
        create<QRadioButton>(this, "destinationRadio", QStringLiteral("Destination folder"), 96, 239, 73, 10);
    destinationEdit_ = create<QLineEdit>(this, "destinationEdit", 96, 251, 216, 12);
    // QLineEdit otherwise cuts text at 32767 characters, and a shortened path would name another
    // folder.
    destinationEdit_->setMaxLength(std::numeric_limits<int>::max());
    chooseDestinationButton_ =
        create<QPushButton>(this, "chooseDestinationButton", QStringLiteral("..."), 318, 251, 30, 14);
    openDestinationButton_ =
        create<QPushButton>(this, "openDestinationButton", QStringLiteral("Open"), 348, 251, 31, 14);

    auto* defaultGroup = create<QGroupBox>(this, "defaultGroup", QStringLiteral("Default"), 12, 216, 66, 54);
    settingsButton_ =
        create<QPushButton>(this, "settingsButton", QStringLiteral("Settings"), 24, 240, 44, 14);

    // The group boxes only frame their controls; those lie above them.
    outputGroup->lower();
    defaultGroup->lower();

    // The list starts empty, so there is nothing to edit or convert; from then on buttonsChanged
    // sets these four from the job list's state.
    for (QWidget* disabled : {static_cast<QWidget*>(removeButton_), static_cast<QWidget*>(upButton_),
                              static_cast<QWidget*>(downButton_), static_cast<QWidget*>(convertButton_)})
        disabled->setEnabled(false);
    DescribeFileListPage(*this);
}

void CMainDlg::addDroppedFiles(const std::vector<std::string>& paths) {
    jobList_.AddDroppedFiles(paths, isRunning());
}

// Does what OnAddFolder does after its picker, but stores neither the folder nor the subfolder
// choice in the settings.
void CMainDlg::addFolder(const std::string& folder, bool includeSubfolders) {
    jobList_.AddFolder(folder, includeSubfolders);
    jobList_.AfterAdding();
}

// Icons and output settings are loaded once, at the first showing; pageInitialised_ also permits
// SaveOutputSettings from then on.
void CMainDlg::showEvent(QShowEvent* event) {
    CPage::showEvent(event);
    if (event->spontaneous()) return; // restored from the taskbar: nothing to load
    if (!pageInitialised_) {
        pageInitialised_ = true;
        jobList_.RefreshCountHeader();
        addButton_->setIcon(iconResource(Icon::Add));
        removeButton_->setIcon(iconResource(Icon::Remove));
        upButton_->setIcon(iconResource(Icon::Up));
        downButton_->setIcon(iconResource(Icon::Down));
        convertButton_->setIcon(iconResource(Icon::Convert));
        LoadOutputSettings();
        UpdateData(false);
    }
    // Read again at each showing within the program, so that log settings and options stored while
    // another page was up apply to the next run.
    LoadRunSettings();
    UpdateData(false);
}

// When the main window is hidden, the page receives a hide event as its child, yet isHidden()
// stays false because the page itself was not hidden. That tells the two cases apart.
void CMainDlg::hideEvent(QHideEvent* event) {
    CPage::hideEvent(event);
    // Only a page switch hides the page itself; minimising and closing the main window do not.
    if (event->spontaneous() || !isHidden()) return;
    if (pageInitialised_) SaveOutputSettings();
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (JobListCtrl::carriesPdf(*event->mimeData()) && !isRunning())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The state is asked again on each move, because a run can end while the pointer is still over the
// page.
void CMainDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (JobListCtrl::carriesPdf(*event->mimeData()) && !isRunning())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainDlg::dropEvent(QDropEvent* event) {
    addDroppedUrls(event->mimeData()->urls());
    event->acceptProposedAction();
}

// Addresses that are not local files are skipped. The run state goes along with the paths, since
// the drop itself was not tested for it.
void CMainDlg::addDroppedUrls(const QList<QUrl>& urls) {
    std::vector<std::string> paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) paths.push_back(toBytes(url.toLocalFile()));
    jobList_.AddDroppedFiles(paths, isRunning());
}

void CMainDlg::OnAddFiles() {
    // The job list decides what to ask, and the page only shows the dialog. On Cancel the callback
    // returns false and leaves the chosen files untouched.
    jobList_.AddFiles(
        [this](const JobList::FileQuestion& question, std::vector<std::string>& chosen) {
            const auto files = FileDialogs::chooseFilesToOpen(this, QString::fromUtf8(question.title),
                                                              question.filter, question.initialFolder);
            if (files) chosen = *files;
            return files.has_value();
        },
        settings_);
}

void CMainDlg::OnAddFolder() {
    UpdateData(true);
    CDirdlg picker(settings_.readInt(SettingKeys::subdir), this);
    if (const std::optional<FolderChoice> choice = picker.DoModal()) {
        settings_.writeInt(SettingKeys::subdir, choice->includeSubfolders);
        settings_.writeText(SettingKeys::openDir, choice->folder);
        jobList_.AddFolder(choice->folder, choice->includeSubfolders != 0);
    }
    // Reached after Cancel as well, when no folder was added.
    jobList_.AfterAdding();
}

// The dialog edits a copy, so Cancel changes nothing. After OK the options are saved and read
// back, which keeps options_ equal to what the settings store returns.
void CMainDlg::OnSettings() {
    CBase dialog(EnteredOptions::of(options_), this);
    if (const std::optional<EnteredOptions> entered = dialog.DoModal()) {
        settings_.SaveOptions(*entered);
        LoadOptions();
    }
}

// One button serves both purposes: during a run a press asks for a stop, otherwise it starts a
// run. The stop is only requested here; the page returns to its idle state in runEnded.
void CMainDlg::OnConvert() {
    if (running_) {
        // Heard at once: the button says so and takes no second press until the run has ended.
        run_->requestStop();
        convertButton_->setEnabled(false);
        convertButton_->setText(QLatin1String(kStoppingText));
        convertButton_->setToolTip(QLatin1String(kStoppingTip));
        feedback_->stopRequested();
        return;
    }
    // A click on a radio button does not touch outMode_, so it is brought up to date before the
    // request and EnableRunControls use it.
    UpdateData(true);
    RunRequest request;
    request.outMode = outMode_;
    request.destination = toBytes(destinationEdit_->text());
    request.options = options_;
    request.logEnabled = logEnabled_;
    request.logFolder = logFolder_;
    request.afterAction = settings_.readInt(SettingKeys::after);
    // The page opens the output folder itself at the end, to tell the user when nothing opens it.
    openOutputAtEnd_ = request.afterAction == kAfterOpenOutput;
    // With the action replaced in the request, the folder is opened once, by runEnded, and not by
    // the run too.
    if (openOutputAtEnd_) request.afterAction = kAfterDoNothing;
    PageDialogue dialogue(this);
    std::optional<RunRequest> prepared = PrepareRun(std::move(request), jobList_, dialogue);
    // No control has changed up to this point, so a start that was refused or declined needs no
    // undoing.
    if (!prepared) return;

    // Set before the controls are locked and the run starts, so that a further press of the button
    // already means stop.
    running_ = true;
    convertButton_->setIcon(iconResource(Icon::Stop));
    convertButton_->setText(QLatin1String(kStopText));
    EnableRunControls(false);
    run_->start(std::move(*prepared), queuedEvents_);
}

void CMainDlg::OnChooseDestination() {
    std::optional<QString> folder =
        FileDialogs::chooseFolder(this, QLatin1String(kChooseDestinationTitle), "destinationDialog");
    if (!folder) return;
    // "/home/a/out" becomes "/home/a/out/", while the root "/" is left as it is.
    if (!folder->endsWith(QLatin1Char('/'))) *folder += QLatin1Char('/');
    destinationEdit_->setText(*folder);
}

void CMainDlg::OnOpenDestination() {
    // Opened as typed, "~/" standing for the home folder, without a test: the desktop's handler finds
    // out what it cannot open, and the page then says so.
    const std::string folder = ExpandHomeFolder(toBytes(destinationEdit_->text()));
    if (folder.empty()) return;
    // A relative entry is resolved against the program's current folder: "out" under "/home/a"
    // opens "/home/a/out".
    DesktopOpener::openOrTell(QUrl::fromLocalFile(QFileInfo(fromBytes(folder)).absoluteFilePath()), this);
}

void CMainDlg::OnListClick() {
    if (isRunning()) return;
    jobList_.UpdateEditButtons(static_cast<int>(list_->selectedRows().size()));
}

void CMainDlg::OnListRightClick() {
    if (isRunning()) return;
    // The buttons are brought in line with the selection before the menu opens, so both offer the
    // same.
    jobList_.UpdateEditButtons(static_cast<int>(list_->selectedRows().size()));
    showContextMenu();
}

void CMainDlg::OnListKey(int key, Qt::KeyboardModifiers modifiers) {
    if (isRunning()) return;
    if (key == Qt::Key_Delete) jobList_.RemoveSelected(list_->selectedRows(), confirmer());
    // Control is tested as one bit among the modifiers, so Ctrl+Shift+A passes as well.
    if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) jobList_.SelectAll();
}

// Each entry is stored with its command, and the command runs only after the menu has closed, so a
// dialog it opens does not compete with the menu. The row commands fetch the selection again when
// they run.
void CMainDlg::showContextMenu() {
    const bool noSelection = list_->selectedRows().empty();
    const bool empty = jobList_.rowCount() == 0;

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("listMenu"));
    std::map<QAction*, std::function<void()>> commands;
    const auto addCommand = [&](const char* objectName, const char* text, bool enabled,
                                std::function<void()> command) {
        QAction* action = menu.addAction(QLatin1String(text));
        action->setObjectName(QLatin1String(objectName));
        action->setEnabled(enabled);
        commands[action] = std::move(command);
    };
    addCommand("menuAddFiles", "Add Files(s)...", true, [this] { OnAddFiles(); });
    addCommand("menuAddFolder", "Add Folder...", true, [this] { OnAddFolder(); });
    menu.addSeparator();
    addCommand("menuRemove", "Remove                          Del", !noSelection,
               [this] { jobList_.RemoveSelected(list_->selectedRows(), confirmer()); });
    addCommand("menuClearAll", "Clear All", !empty, [this] { jobList_.ClearAll(confirmer()); });
    menu.addSeparator();
    addCommand("menuUp", "Up", !noSelection, [this] { jobList_.MoveUp(list_->selectedRows()); });
    addCommand("menuDown", "Down", !noSelection, [this] { jobList_.MoveDown(list_->selectedRows()); });
    menu.addSeparator();
    addCommand("menuSelectAll", "Select All                  Ctrl+A", !empty,
               [this] { jobList_.SelectAll(); });
    menu.addSeparator();
    const std::vector<int> selected = list_->selectedRows();
    // Exactly one selected row can be opened: a selection of row 3 alone gives 3, while rows 3 and
    // 4, or none, give -1, which hasResult rejects.
    const int resultRow = selected.size() == 1 ? selected.front() : -1;
    addCommand("menuOpenResult", "Open Result", hasResult(resultRow),
               [this, resultRow] { OnOpenResult(resultRow); });

    QAction* chosen = ModalWindows::exec(menu, QCursor::pos());
    // The menu returns null when it is dismissed without a choice.
    if (chosen != nullptr && commands.count(chosen) != 0) commands[chosen]();
}

// The range tests come before the access and protect it: a row of -1, or one past the end, stops
// the evaluation before jobs() is indexed.
bool CMainDlg::hasResult(int row) const {
    return !isRunning() && row >= 0 && row < jobList_.rowCount() &&
           !jobList_.jobs()[static_cast<std::size_t>(row)].resultFolder.empty();
}

void CMainDlg::OnOpenResult(int row) {
    if (!hasResult(row)) return;
    // The name is appended without a separator, so resultFolder has to end with one: "/out/a/"
    // gives "/out/a/index.html".
    const std::string file = jobList_.jobs()[static_cast<std::size_t>(row)].resultFolder + "index.html";
    const QUrl entry = QUrl::fromLocalFile(fromBytes(file));
    // Tested here so that the user learns why nothing opens and what to do about it.
    if (!QFileInfo::exists(fromBytes(file))) {
        DesktopOpener::tellNotOpened(
            entry,
            QStringLiteral(
                "It is no longer there: it was moved or deleted. Convert the PDF again to make it anew."),
            this);
        return;
    }
    DesktopOpener::openOrTell(entry, this);
}

// The returned function holds a pointer to the page and must not be kept beyond its life. Only OK
// confirms; Cancel is the default button.
JobList::Confirm CMainDlg::confirmer() {
    return [this](const std::string& question) {
        return ModalWindows::message(this, QMessageBox::Warning, QString::fromStdString(question),
                                     QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Ok;
    };
}

void CMainDlg::setDestinationControlsEnabled(bool enabled) {
    destinationEdit_->setEnabled(enabled);
    chooseDestinationButton_->setEnabled(enabled);
    openDestinationButton_->setEnabled(enabled);
}

// Locks or frees the page around a run. The convert button is left out because it serves as Stop
// meanwhile.
void CMainDlg::EnableRunControls(bool enable) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{addButton_, addFolderButton_, removeButton_, upButton_, downButton_,
                                         settingsButton_, sameFolderRadio_, destinationRadio_})
        control->setEnabled(enable);
    // With "same folder" chosen, the destination controls are already disabled and must stay so
    // after the run; hence outMode_ has to be current when this is called.
    if (outMode_ == 1) setDestinationControlsEnabled(enable);
    ConvertStateEvent state(enable ? 0 : 1);
    // sendEvent delivers at once, so the main window knows the new state (1 running, 0 idle)
    // before this method returns.
    QCoreApplication::sendEvent(window(), &state);
}

// True reads the radio buttons into outMode_, false shows outMode_ in them. The destination text
// is not covered; callers read or set it themselves.
void CMainDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate)
        outMode_ = destinationRadio_->isChecked() ? 1 : 0;
    else
        (outMode_ == 1 ? destinationRadio_ : sameFolderRadio_)->setChecked(true);
}

void CMainDlg::LoadOutputSettings() {
    outMode_ = settings_.ReadOutMode();
    setDestinationControlsEnabled(outMode_ == 1);
    destinationEdit_->setText(fromBytes(settings_.ReadOutputFolder()));
}

void CMainDlg::LoadOptions() {
    options_ = settings_.LoadOptions();
}

void CMainDlg::LoadRunSettings() {
    logEnabled_ = settings_.readInt(SettingKeys::log);
    logFolder_ = settings_.ReadLogFolder();
    LoadOptions();
}

// The folder text is stored in either mode, so it is still there when the user goes back to a
// destination folder.
void CMainDlg::SaveOutputSettings() {
    UpdateData(true);
    settings_.writeText(SettingKeys::output, toBytes(destinationEdit_->text()));
    settings_.writeInt(SettingKeys::outMode, outMode_);
}

// The summary describes the list as it was run, so a change to the rows makes it outdated; the
// next three callbacks clear it for the same reason.
void CMainDlg::rowsInserted() {
    feedback_->clearSummary();
}

void CMainDlg::rowsRemoved() {
    feedback_->clearSummary();
}

void CMainDlg::rowMoved() {
    feedback_->clearSummary();
}

void CMainDlg::reset() {
    feedback_->clearSummary();
}

// While a long addition is under way the request is only remembered, and a later one replaces it.
// keepResponsive and the end of the addition apply the latest.
void CMainDlg::selectionAsked(const RowSelection& selection) {
    pendingSelection_ = selection;
    selectionPending_ = true;
    if (!busy_) applySelection();
}

void CMainDlg::applySelection() {
    if (!selectionPending_) return;
    // Cleared before the selection model is touched: a nested call then finds nothing to do, and a
    // new request made meanwhile is not wiped out.
    selectionPending_ = false;
    const QAbstractItemModel* rows = list_->model();
    QItemSelection selection;
    const std::vector<int>& asked = pendingSelection_.rows;
    // Neighbouring rows are joined into one range, which keeps the selection small for long lists:
    // rows 2, 3, 4, 7 become the ranges 2 to 4 and 7 to 7. Joining needs ascending order; unsorted
    // rows are still selected, just in more ranges.
    for (std::size_t first = 0; first < asked.size();) {
        std::size_t last = first;
        while (last + 1 < asked.size() && asked[last + 1] == asked[last] + 1)
            ++last;
        selection.select(rows->index(asked[first], 0),
                         rows->index(asked[last], JobListModel::ColumnCount - 1));
        first = last + 1;
    }
    QItemSelectionModel* model = list_->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without disturbing the selection just made. A negative
    // current or scrollTo leaves that part alone.
    if (pendingSelection_.current >= 0)
        model->setCurrentIndex(rows->index(pendingSelection_.current, 0), QItemSelectionModel::NoUpdate);
    if (pendingSelection_.scrollTo >= 0) list_->scrollTo(rows->index(pendingSelection_.scrollTo, 0));
}

void CMainDlg::focusAsked() {
    list_->setFocus(Qt::OtherFocusReason);
}

void CMainDlg::buttonsChanged() {
    convertButton_->setEnabled(jobList_.convertEnabled());
    for (QPushButton* button : {removeButton_, upButton_, downButton_})
        button->setEnabled(jobList_.editEnabled());
}

// busy_ is changed first, so that at the end of an addition the remembered selection is applied
// before input is let in again.
void CMainDlg::busyChanged(bool busy) {
    busy_ = busy;
    if (busy) sinceLastPaint_.start();
    if (!busy) applySelection();
    setInputBlocked(busy);
}

void CMainDlg::keepResponsive() {
    // With 1 ms between calls, about one in fifteen gets past this line. A timer that was never
    // started is not valid, and the call then paints at once.
    if (sinceLastPaint_.isValid() && sinceLastPaint_.elapsed() < kPaintIntervalMs) return;
    applySelection();
    QCoreApplication::processEvents();
    // Restarted after the events are handled, so the time spent on painting does not count towards
    // the interval.
    sinceLastPaint_.start();
}

void CMainDlg::runStarted(const std::vector<std::int64_t>& fileBytes) {
    feedback_->runStarted(fileBytes);
}

// A row being reached concerns only the list, page counts only the feedback; the start and end of
// a file go to both, the list first.
void CMainDlg::rowReached(int row) {
    listRunEvents_.rowReached(row);
}

void CMainDlg::fileStarted(int row, int file, const std::string& path) {
    listRunEvents_.fileStarted(row, file, path);
    feedback_->fileStarted(row, file, path);
}

void CMainDlg::pagesPlanned(int row, int pageCount, int pages) {
    feedback_->pagesPlanned(row, pageCount, pages);
}

void CMainDlg::pageFinished(int row) {
    feedback_->pageFinished(row);
}

void CMainDlg::fileFinished(int row, int result, const RunOutcome& outcome) {
    listRunEvents_.fileFinished(row, result, outcome);
    feedback_->fileFinished(row, result, outcome);
}

void CMainDlg::logNotWritten(const std::string& folder, const std::string& reason) {
    feedback_->logNotWritten(folder, reason);
}

// The reason is decoded with the system's local encoding, unlike the folder, which goes through
// fromBytes like the page's other paths.
void CMainDlg::destinationNotWritten(const std::string& folder, const std::string& reason) {
    const QString text =
        QLatin1String(kDestinationNotWritten).arg(fromBytes(folder), QString::fromLocal8Bit(reason.c_str()));
    ModalWindows::notify(this, QMessageBox::Critical, text, "destinationNotWrittenError");
}

void CMainDlg::runEnded(const RunSummary& summary) {
    feedback_->runEnded(summary);
    running_ = false;
    convertButton_->setIcon(iconResource(Icon::Convert));
    convertButton_->setText(QLatin1String(kConvertText));
    convertButton_->setToolTip(QString());
    // A stop request left the button disabled, so it is set again here, from the job list's state
    // and not simply to enabled.
    convertButton_->setEnabled(jobList_.convertEnabled());
    EnableRunControls(true);
    // Done last, when the page is idle again, because opening may end in a message to the user. A
    // run that was stopped or refused, or that names no target folder, opens nothing.
    if (openOutputAtEnd_ && !summary.stopped && !summary.refused && !summary.targetFolder.empty())
        DesktopOpener::openOrTell(
            QUrl::fromLocalFile(QFileInfo(fromBytes(summary.targetFolder)).absoluteFilePath()), this);
}
