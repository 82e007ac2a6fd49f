/*
 * Lets the user gather PDFs in a list, starts and stops their conversion, and keeps the controls
 * in step with both. User input goes to the job list, which calls back (rowsInserted,
 * selectionAsked, busyChanged) to have the view and buttons updated. convertOrStop turns the
 * controls and settings into a request, has PrepareRun check it and starts the run; runEnded takes
 * the page back to its resting state. Two conditions decide what input is taken: a run in progress
 * and a busy job list. Output settings are read at the first show and written at a page switch and
 * at destruction.
 */
#include "FileListPage.h"

#include "BackgroundAddition.h"
#include "ChildProcessConverterInvoker.h"
#include "DesktopOpener.h"
#include "DialogUnits.h"
#include "FileDialogs.h"
#include "FileListAccessibility.h"
#include "FileListView.h"
#include "FileSystem.h"
#include "FolderPicker.h"
#include "JobListModel.h"
#include "ModalWindows.h"
#include "OptionsDialog.h"
#include "ProductIdentity.h"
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

#include <sys/stat.h>

#include <functional>
#include <limits>
#include <map>

namespace {

constexpr char kChooseDestinationTitle[] = "Please choose destination folder:";
constexpr char kConvertText[] = "Convert";
constexpr char kStopText[] = "Stop";
constexpr char kStopNowText[] = "Stop Now";
constexpr char kStopNowTip[] = "The run stops after the files being converted. Stop Now ends them at once.";
constexpr char kStoppingText[] = "Stopping...";
constexpr char kStoppingTip[] = "The files being converted are being ended.";
constexpr char kCancelText[] = "Cancel";
constexpr char kAskRemove[] = "Are you sure to delete selected item(s)?";
constexpr char kAskClear[] = "Are you sure to clear all items?";
// The open-file dialog's filter: pairs of "label|patterns|" ended by an extra "|", the first chosen
// at the start.
constexpr char kOpenFileFilter[] = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
constexpr char kCancelTip[] = "Stops adding files; those added so far stay in the list.";
constexpr char kSearching[] = "Adding PDF files...";

// An empty path leaves the choice of the worker program to the invoker's default constructor.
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
    ContinueAnswer askContinue(const std::string& question) override {
        // Escape and the box's close button answer neither Yes nor No: they start nothing.
        switch (ModalWindows::message(page_, QMessageBox::Information, QString::fromStdString(question),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return ContinueAnswer::Continue;
        case QMessageBox::No:
            return ContinueAnswer::StartAnew;
        default:
            return ContinueAnswer::Cancel;
        }
    }

  private:
    // Not owned. convertOrStop makes the dialogue as a local object, so it is gone before the page
    // is.
    QWidget* page_;
};

} // namespace

// run_ is built on *invoker_, so invoker_ has to be declared before run_ in the class: members are
// initialised in the order of declaration, not of this list. createControls comes ahead of the
// rest because the feedback object, the list's input test and the connections use the widgets it
// makes.
FileListPage::FileListPage(QWidget* host, const PageServices& services)
    : WindowPage(host), settings_(services.settings), invoker_(makeInvoker(services.workerPath)),
      run_(std::make_unique<ConversionRun>(*invoker_)) {
    setObjectName(QStringLiteral("fileListPage"));
    setAcceptDrops(true);
    createControls();
    listButtons_.changed = [this] { applyListButtons(); };
    jobList_.addListener(this);
    feedback_ = std::make_unique<RunFeedback>(*progressPanel_, *this);
    runListeners_.add(listRunEvents_);
    runListeners_.add(*feedback_);
    runListeners_.add(*this);
    // Handed over as a function, so the view can ask for the state at the time of an input; a
    // plain value would be frozen as it is during construction.
    list_->setIgnoreInput([this] { return isRunning(); });
    addition_ = new BackgroundAddition(jobList_, this);
    connect(addition_, &BackgroundAddition::progressed, this, &FileListPage::additionProgressed);

    connect(addButton_, &QPushButton::clicked, this, &FileListPage::chooseAndAddFiles);
    connect(addFolderButton_, &QPushButton::clicked, this, &FileListPage::chooseAndAddFolder);
    // The selected rows are read when the button is pressed, not when the connection is made; the
    // same holds for Up and Down.
    connect(removeButton_, &QPushButton::clicked, this,
            [this] { jobList_.RemoveSelected(list_->selectedRows(), confirmer()); });
    connect(upButton_, &QPushButton::clicked, this, [this] { jobList_.MoveUp(list_->selectedRows()); });
    connect(downButton_, &QPushButton::clicked, this, [this] { jobList_.MoveDown(list_->selectedRows()); });
    connect(convertButton_, &QToolButton::clicked, this, &FileListPage::convertOrStop);
    connect(settingsButton_, &QPushButton::clicked, this, &FileListPage::editOptions);
    // `clicked` comes only from the user's press and not from setChecked, so code that sets a
    // radio button must set the destination controls itself, as loadOutputSettings does.
    connect(sameFolderRadio_, &QRadioButton::clicked, this, [this] { setDestinationControlsEnabled(false); });
    connect(destinationRadio_, &QRadioButton::clicked, this, [this] { setDestinationControlsEnabled(true); });
    connect(chooseDestinationButton_, &QPushButton::clicked, this, &FileListPage::chooseDestination);
    connect(openDestinationButton_, &QPushButton::clicked, this, &FileListPage::openDestination);
    connect(list_, &FileListView::leftClicked, this, &FileListPage::listClicked);
    connect(list_, &FileListView::rightClicked, this, &FileListPage::listRightClicked);
    connect(list_, &FileListView::keyDown, this, &FileListPage::listKeyPressed);
    connect(list_, &FileListView::dropped, this, &FileListPage::addDroppedUrls);
    connect(list_, &FileListView::doubleClicked, this,
            [this](const QModelIndex& index) { openResult(index.row()); });
}

FileListPage::~FileListPage() {
    // The main window never closes during a run; should the program be ended under one all the same
    // (SIGTERM, a logout), the files being converted are ended at once, and the log keeps the record
    // of every file, those ended among them. The run never waits for this thread, so waiting for it
    // here ends; what it would still report is dropped with the page.
    run_->requestStopNow();
    // The wait must follow the stop request above; without that request it would last until the
    // files being converted had finished.
    run_->waitForIdle();
    // From here on the job list no longer calls into a page that is being taken apart.
    jobList_.removeListener(this);
    // A page that was never shown has not read its settings. Saving then would overwrite the
    // stored folder and mode with the blank state of the controls.
    if (pageInitialised_) saveOutputSettings();
    // The list's model hears the job list, which goes before the page's children.
    delete list_;
}

// Positions and sizes are dialog units, not pixels. Edges are meant to line up: Add spans 318 to
// 366, the "..." button beside it 366 to 384, and Remove below them 318 to 384, which is also the
// right edge of the Output group (84 + 300).
void FileListPage::createControls() {
    using DialogUnits::create;
    list_ = new FileListView(this, jobList_);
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
    // QLineEdit cuts text at 32767 characters by default; a longer path would be shortened without
    // notice.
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

    // Nothing is listed or selected yet. Later changes to these four come through applyListButtons
    // and the run and search states.
    for (QWidget* disabled : {static_cast<QWidget*>(removeButton_), static_cast<QWidget*>(upButton_),
                              static_cast<QWidget*>(downButton_), static_cast<QWidget*>(convertButton_)})
        disabled->setEnabled(false);
    // Has to come last: it finds the controls by object name and passes over those that do not
    // exist yet.
    DescribeFileListPage(*this);
}

void FileListPage::addDroppedFiles(const std::vector<std::string>& paths) {
    jobList_.AddDroppedFiles(paths, isRunning());
}

// Refused during a run and while the job list is busy, so a second search cannot start on top of
// the first. The work goes on after this returns; additionProgressed reports on it and
// busyChanged(false) marks its end.
void FileListPage::addFolder(const std::string& folder, bool includeSubfolders) {
    if (isRunning() || jobList_.isBusy()) return;
    addition_->addFolder(folder, includeSubfolders);
}

void FileListPage::showWaitingFiles(int count) {
    progressPanel_->showWaitingFiles(count);
}

void FileListPage::showEvent(QShowEvent* event) {
    WindowPage::showEvent(event);
    if (event->spontaneous()) return; // restored from the taskbar: nothing to load
    if (!pageInitialised_) {
        // The flag also allows saving: hideEvent and the destructor write the output settings only
        // once it is set.
        pageInitialised_ = true;
        jobList_.RefreshCountHeader();
        addButton_->setIcon(iconResource(Icon::Add));
        removeButton_->setIcon(iconResource(Icon::Remove));
        upButton_->setIcon(iconResource(Icon::Up));
        downButton_->setIcon(iconResource(Icon::Down));
        convertButton_->setIcon(iconResource(Icon::Convert));
        loadOutputSettings();
    }
    // Read again each time the page comes back, so log settings and options stored in the meantime
    // apply to the next run. The output settings above are read once only, which keeps what the
    // user has typed since.
    loadRunSettings();
}

void FileListPage::hideEvent(QHideEvent* event) {
    WindowPage::hideEvent(event);
    // Only a page switch hides the page itself; minimising and closing the main window do not.
    if (event->spontaneous() || !isHidden()) return;
    if (pageInitialised_) saveOutputSettings();
}

void FileListPage::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event); // an entering drag is answered as one moving over the page
}

void FileListPage::dragMoveEvent(QDragMoveEvent* event) {
    // Both conditions are tested anew with each move. An ignored event shows the user that nothing
    // can be dropped here.
    if (FileListView::carriesPdf(*event->mimeData()) && !isRunning())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListPage::dropEvent(QDropEvent* event) {
    addDroppedUrls(event->mimeData()->urls());
    event->acceptProposedAction();
}

void FileListPage::addDroppedUrls(const QList<QUrl>& urls) {
    if (isRunning()) return;
    // A dropped folder adds its PDFs and those of its subfolders, as the add-folder command does: a
    // folder dropped alone is searched off the interface thread; with other things, at once. Then come
    // the dropped files that are PDFs.
    const std::vector<std::string> dropped = localFiles(urls);
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
    // examined counts as a file and goes on to AddDroppedFiles.
    const auto isFolder = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    if (dropped.size() == 1 && isFolder(dropped.front())) {
        addFolder(dropped.front(), true);
        return;
    }
    std::vector<std::string> files;
    bool folderAdded = false;
    for (const std::string& path : dropped) {
        if (isFolder(path)) {
            // back() needs a path that is not empty, and isFolder has seen to that, since stat
            // fails on an empty path. The slash is added only where it is lacking: "/a/b" becomes
            // "/a/b/".
            jobList_.AddFolder(path.back() == '/' ? path : path + '/', true);
            folderAdded = true;
        } else {
            files.push_back(path);
        }
    }
    // The `false` says that no run is on, which was settled at the top. AfterAdding is called from
    // here only when folders were added and no files follow; a drop without local paths calls
    // neither.
    if (!files.empty())
        jobList_.AddDroppedFiles(files, false);
    else if (folderAdded)
        jobList_.AfterAdding();
}

void FileListPage::chooseAndAddFiles() {
    // The job list asks for the files through this callback, naming the folder to start in. On
    // cancel the callback returns false and leaves `chosen` untouched.
    jobList_.AddFiles(
        [this](const JobList::FileQuestion& question, std::vector<std::string>& chosen) {
            const auto files = FileDialogs::chooseFilesToOpen(this, QString::fromUtf8(Product::kName),
                                                              kOpenFileFilter, question.initialFolder);
            if (files) chosen = *files;
            return files.has_value();
        },
        settings_);
}

void FileListPage::chooseAndAddFolder() {
    // The picker opens at the folder chosen last.
    FolderPicker picker(settings_.readInt(SettingKeys::subdir) == 1, settings_.readText(SettingKeys::openDir),
                        this);
    if (const std::optional<FolderChoice> choice = picker.ask()) {
        // Both answers are stored before the search starts, so the picker remembers them even if
        // the folder turns out to hold no PDFs.
        settings_.writeInt(SettingKeys::subdir, choice->includeSubfolders ? 1 : 0);
        settings_.writeText(SettingKeys::openDir, choice->folder);
        addFolder(choice->folder, choice->includeSubfolders);
        return;
    }
    jobList_.AfterAdding();
}

void FileListPage::editOptions() {
    OptionsDialog dialog(EnteredOptions::of(options_), this);
    if (const std::optional<EnteredOptions> entered = dialog.ask()) {
        // The options are written and then read back, so options_ holds what the settings give and
        // not the raw entry. The next run takes its copy from there.
        settings_.SaveOptions(*entered);
        loadOptions();
    }
}

// One button with several roles, tested in this order: cancel a folder search, stop a run (first
// gently, then at once), otherwise start a run. Each of the first two returns, so a press meant to
// stop something never falls through to a start.
void FileListPage::convertOrStop() {
    if (addition_->isRunning()) {
        addition_->cancel(); // the rows added so far stay
        return;
    }
    if (running_) {
        // Heard at once. The first press lets the files being converted finish and offers Stop Now,
        // which ends them; after that the button takes no press until the run has ended.
        if (!run_->isStopRequested()) {
            run_->requestStop();
            convertButton_->setText(QLatin1String(kStopNowText));
            convertButton_->setToolTip(QLatin1String(kStopNowTip));
            feedback_->stopRequested();
        } else {
            stopNow();
        }
        return;
    }
    RunRequest request;
    request.outputPlace = destinationChosen() ? OutputPlace::Destination : OutputPlace::BesideSources;
    request.destination = pathIn(*destinationEdit_);
    request.options = options_;
    request.logEnabled = logEnabled_;
    request.logFolder = logFolder_;
    request.afterAction = settings_.readInt(SettingKeys::after);
    // The page opens the output folder itself at the end, to tell the user when nothing opens it, and
    // asks the program to end itself, so that it ends in order.
    actionAtEnd_ = request.afterAction == kAfterOpenOutput || request.afterAction == kAfterExitProgram
                       ? request.afterAction
                       : kAfterDoNothing;
    if (actionAtEnd_ != kAfterDoNothing) request.afterAction = kAfterDoNothing;
    PageDialogue dialogue(this);
    // `request` is moved from and must not be used afterwards. An empty result means that no run
    // is to start; the controls have not been touched at this point, so returning needs no
    // undoing.
    std::optional<RunRequest> prepared = PrepareRun(std::move(request), jobList_, dialogue);
    if (!prepared) return;

    // The flag and the controls are set before start, so the run's first event already finds the
    // page in its running state. Only runEnded clears the flag again.
    running_ = true;
    convertButton_->setIcon(iconResource(Icon::Stop));
    convertButton_->setText(QLatin1String(kStopText));
    setRunControlsEnabled(false);
    run_->start(std::move(*prepared), queuedEvents_);
}

void FileListPage::chooseDestination() {
    std::optional<QString> folder = FileDialogs::chooseFolder(
        this, QLatin1String(kChooseDestinationTitle), "destinationDialog", toBytes(destinationEdit_->text()));
    if (!folder) return;
    // The dialog's path has no slash at its end except for the root itself: "/home/a" becomes
    // "/home/a/" and "/" stays as it is. The folder is only put in the edit box here; it is stored
    // when the output settings are saved.
    if (!folder->endsWith(QLatin1Char('/'))) *folder += QLatin1Char('/');
    destinationEdit_->setText(*folder);
}

void FileListPage::openDestination() {
    // Opened as typed, "~/" standing for the home folder, without a test: the desktop's handler finds
    // out what it cannot open, and the page then says so.
    const std::string folder = ExpandHomeFolder(pathIn(*destinationEdit_));
    if (folder.empty()) return;
    DesktopOpener::openOrTell(fileUrl(folder), this);
}

void FileListPage::listClicked() {
    if (isRunning()) return;
    // The count decides, through listButtons_, whether Remove, Up and Down can be pressed;
    // applyListButtons carries the decision to the buttons.
    listButtons_.selectionCounted(static_cast<int>(list_->selectedRows().size()));
    list_->setFocus(Qt::OtherFocusReason);
}

void FileListPage::listRightClicked() {
    if (isRunning()) return;
    listButtons_.selectionCounted(static_cast<int>(list_->selectedRows().size()));
    list_->setFocus(Qt::OtherFocusReason);
    // Comes last because it returns only after the menu has closed and its command has run; the
    // buttons and the focus must be right before that.
    showContextMenu();
}

void FileListPage::selectAll() {
    jobList_.SelectAll();
    // Counted from the job list and not from the view, whose selection may lag behind while
    // selectionAsked holds it back.
    listButtons_.selectionCounted(jobList_.rowCount());
}

void FileListPage::listKeyPressed(int key, Qt::KeyboardModifiers modifiers) {
    if (isRunning()) return;
    if (key == Qt::Key_Delete) jobList_.RemoveSelected(list_->selectedRows(), confirmer());
    // Only the Ctrl bit is tested, so Ctrl+Shift+A selects all rows too.
    if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) selectAll();
}

void FileListPage::showContextMenu() {
    const bool noSelection = list_->selectedRows().empty();
    const bool empty = jobList_.rowCount() == 0;

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("listMenu"));
    // Pairs each action with its command, which is looked up after the menu has closed. Nothing is
    // connected to the actions' own signals, so an entry added without addCommand would do
    // nothing.
    std::map<QAction*, std::function<void()>> commands;
    const auto addCommand = [&](const char* objectName, const char* text, bool enabled,
                                std::function<void()> command) {
        QAction* action = menu.addAction(QLatin1String(text));
        action->setObjectName(QLatin1String(objectName));
        action->setEnabled(enabled);
        commands[action] = std::move(command);
    };
    addCommand("menuAddFiles", "Add Files(s)...", true, [this] { chooseAndAddFiles(); });
    addCommand("menuAddFolder", "Add Folder...", true, [this] { chooseAndAddFolder(); });
    menu.addSeparator();
    // "Del" here and "Ctrl+A" below are just part of the label. The keys themselves are handled in
    // listKeyPressed, so a change there needs one here as well.
    addCommand("menuRemove", "Remove                          Del", !noSelection,
               [this] { jobList_.RemoveSelected(list_->selectedRows(), confirmer()); });
    addCommand("menuClearAll", "Clear All", !empty, [this] { jobList_.ClearAll(confirmer()); });
    menu.addSeparator();
    addCommand("menuUp", "Up", !noSelection, [this] { jobList_.MoveUp(list_->selectedRows()); });
    addCommand("menuDown", "Down", !noSelection, [this] { jobList_.MoveDown(list_->selectedRows()); });
    menu.addSeparator();
    addCommand("menuSelectAll", "Select All                  Ctrl+A", !empty, [this] { selectAll(); });
    menu.addSeparator();
    const std::vector<int> selected = list_->selectedRows();
    // -1 stands for no row or several; hasResult turns it down, which greys the entry out.
    const int resultRow = selected.size() == 1 ? selected.front() : -1;
    addCommand("menuOpenResult", "Open Result", hasResult(resultRow),
               [this, resultRow] { openResult(resultRow); });

    QAction* chosen = ModalWindows::exec(menu, QCursor::pos());
    // A dismissed menu gives no action. The command runs after the menu's own loop has ended, so a
    // dialog it opens is not nested inside the menu.
    if (chosen != nullptr && commands.count(chosen) != 0) commands[chosen]();
}

bool FileListPage::hasResult(int row) const {
    // The range is tested before the row is used as an index: -1 cast to std::size_t would be a
    // huge number. A stale or invalid row therefore just has no result.
    return !isRunning() && row >= 0 && row < jobList_.rowCount() &&
           !jobList_.jobs()[static_cast<std::size_t>(row)].resultFolder.empty();
}

void FileListPage::openResult(int row) {
    // Tested again here because a double click passes its row on unchecked, unlike the menu entry.
    if (!hasResult(row)) return;
    // The name is simply appended, so resultFolder has to end in "/".
    const std::string file = jobList_.jobs()[static_cast<std::size_t>(row)].resultFolder + "index.html";
    const QUrl entry = fileUrl(file);
    // Looked for beforehand so that a missing result gets its own explanation, with the advice to
    // convert again, instead of the general message that no program could open it.
    if (struct stat info{}; ::stat(file.c_str(), &info) != 0) {
        DesktopOpener::tellNotOpened(
            entry,
            QStringLiteral(
                "It is no longer there: it was moved or deleted. Convert the PDF again to make it anew."),
            this);
        return;
    }
    DesktopOpener::openOrTell(entry, this);
}

JobList::Confirm FileListPage::confirmer() {
    // Only OK counts as consent; any other answer leaves the list as it is. The function holds a
    // pointer to the page and must not be kept beyond the page's life.
    return [this](JobList::Question question) {
        const char* text = question == JobList::Question::ClearAll ? kAskClear : kAskRemove;
        return ModalWindows::message(this, QMessageBox::Warning, QLatin1String(text),
                                     QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Ok;
    };
}

void FileListPage::setDestinationControlsEnabled(bool enabled) {
    destinationEdit_->setEnabled(enabled);
    chooseDestinationButton_->setEnabled(enabled);
    openDestinationButton_->setEnabled(enabled);
}

void FileListPage::setRunControlsEnabled(bool enable) {
    // Convert is left out on purpose: during a run it is the Stop button and has to take presses.
    for (QWidget* control :
         std::initializer_list<QWidget*>{addButton_, addFolderButton_, removeButton_, upButton_, downButton_,
                                         settingsButton_, sameFolderRadio_, destinationRadio_})
        control->setEnabled(enable);
    // With "same folder" chosen these controls are already disabled. Enabling them regardless at
    // the end of a run would open them under the wrong choice.
    if (destinationChosen()) setDestinationControlsEnabled(enable);
    // The signal carries the opposite of the argument: disabling the controls for a run announces
    // true. It goes out after the controls have changed.
    emit runningChanged(!enable);
}

bool FileListPage::destinationChosen() const {
    return destinationRadio_->isChecked();
}

void FileListPage::loadOutputSettings() {
    const bool destination = settings_.ReadOutMode() == 1;
    (destination ? destinationRadio_ : sameFolderRadio_)->setChecked(true);
    // Needed because setChecked above does not emit `clicked`, which otherwise switches these
    // controls.
    setDestinationControlsEnabled(destination);
    showPath(*destinationEdit_, settings_.ReadOutputFolder());
}

void FileListPage::loadOptions() {
    options_ = settings_.LoadOptions();
}

void FileListPage::loadRunSettings() {
    logEnabled_ = settings_.ReadLogEnabled();
    logFolder_ = settings_.ReadLogFolder();
    loadOptions();
}

void FileListPage::saveOutputSettings() {
    // The folder is saved even when "same folder" is chosen, so it is there again when the user
    // switches back.
    settings_.writeText(SettingKeys::output, pathIn(*destinationEdit_));
    settings_.writeInt(SettingKeys::outMode, destinationChosen() ? 1 : 0);
}

// A changed list no longer matches the summary shown, so it goes; removing, moving and resetting
// rows do the same.
void FileListPage::rowsInserted() {
    feedback_->clearSummary();
}

void FileListPage::rowsRemoved() {
    feedback_->clearSummary();
}

void FileListPage::rowMoved() {
    feedback_->clearSummary();
}

void FileListPage::reset() {
    feedback_->clearSummary();
}

void FileListPage::selectionAsked(const RowSelection& selection) {
    // Only the latest request is kept: a newer one replaces one still waiting. While the job list
    // is busy it waits, and busyChanged or additionProgressed applies it.
    pendingSelection_ = selection;
    selectionPending_ = true;
    if (!busy_) applySelection();
}

void FileListPage::applySelection() {
    if (!selectionPending_) return;
    // Cleared before the view is touched, so a call that comes back here while the selection
    // changes finds nothing pending.
    selectionPending_ = false;
    const QAbstractItemModel* rows = list_->model();
    QItemSelection selection;
    const std::vector<int>& asked = pendingSelection_.rows;
    // Joins neighbouring rows into one range each: rows 2, 3, 4, 7 become the ranges 2 to 4 and 7.
    // This expects ascending rows; others would still be selected, in more and smaller ranges.
    // With no rows the selection ends up empty.
    for (std::size_t first = 0; first < asked.size();) {
        std::size_t last = first;
        while (last + 1 < asked.size() && asked[last + 1] == asked[last] + 1)
            ++last;
        selection.select(rows->index(asked[first], 0),
                         rows->index(asked[last], JobListModel::ColumnCount - 1));
        first = last + 1;
    }
    QItemSelectionModel* model = list_->selectionModel();
    // One call replaces the whole selection, so the view does not pass through partial ones.
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // A negative row means that there is nothing to make current or to scroll to. NoUpdate moves
    // the current row without disturbing the selection just made.
    if (pendingSelection_.current >= 0)
        model->setCurrentIndex(rows->index(pendingSelection_.current, 0), QItemSelectionModel::NoUpdate);
    if (pendingSelection_.scrollTo >= 0) list_->scrollTo(rows->index(pendingSelection_.scrollTo, 0));
}

void FileListPage::focusAsked() {
    list_->setFocus(Qt::OtherFocusReason);
}

void FileListPage::applyListButtons() {
    convertButton_->setEnabled(listButtons_.convertEnabled());
    for (QPushButton* button : {removeButton_, upButton_, downButton_})
        button->setEnabled(listButtons_.editEnabled());
}

void FileListPage::busyChanged(bool busy) {
    busy_ = busy;
    // Applies the selection that was held back while rows were being added.
    if (!busy) applySelection();
    if (!busy) emit additionEnded();
    // While a folder is searched, Convert reads "Cancel" and is the one control that takes input.
    const bool searching = busy && addition_->isRunning();
    // During other additions no control is exempt, so the whole page is blocked until they end.
    setInputBlocked(busy, searching ? convertButton_ : nullptr);
    if (searching) {
        convertButton_->setIcon(iconResource(Icon::Stop));
        convertButton_->setText(QLatin1String(kCancelText));
        convertButton_->setToolTip(QLatin1String(kCancelTip));
        convertButton_->setEnabled(true);
        // Has to be read before the next line overwrites it; the end of a search that added
        // nothing puts it back.
        summaryBeforeAddition_ = progressPanel_->shownSummary();
        progressPanel_->showSummary(QLatin1String(kSearching));
    } else if (!busy && convertButton_->text() == QLatin1String(kCancelText)) {
        // The "Cancel" text is the mark that a search had changed the button, because only the
        // branch above sets it. An addition without a search therefore leaves the button alone
        // when it ends.
        convertButton_->setIcon(iconResource(Icon::Convert));
        convertButton_->setText(QLatin1String(kConvertText));
        convertButton_->setToolTip(QString());
        convertButton_->setEnabled(listButtons_.convertEnabled());
        // A folder that added nothing leaves the line on the last run where it was.
        if (addition_->added() == 0 && !summaryBeforeAddition_.isEmpty())
            progressPanel_->showSummary(summaryBeforeAddition_);
        else
            progressPanel_->clearSummary();
    }
}

void FileListPage::additionProgressed(int added) {
    // Bypasses the wait in selectionAsked: the job list is still busy, yet the view should follow
    // the search. It moves once per progress report and not once per row.
    applySelection(); // the last row added so far, scrolled into view
    progressPanel_->showSummary(QStringLiteral("Adding PDF files: %1 found so far").arg(added));
}

void FileListPage::destinationNotWritten(const std::string& folder, const std::string& reason) {
    // Both values go into one arg call, which fills the placeholders in a single pass. With two
    // calls in a row, a folder named "%2" would itself be taken for a placeholder.
    const QString text = QLatin1String(RunText::kDestinationNotWritten)
                             .arg(fromBytes(folder), QString::fromLocal8Bit(reason.c_str()));
    ModalWindows::notify(this, QMessageBox::Critical, text, "destinationNotWrittenError");
}

void FileListPage::stopNow() {
    // Without a run nothing would reset the button, since that is done in runEnded; it would stay
    // disabled and read "Stopping...".
    if (!running_) return;
    run_->requestStopNow();
    convertButton_->setEnabled(false);
    convertButton_->setText(QLatin1String(kStoppingText));
    convertButton_->setToolTip(QLatin1String(kStoppingTip));
    feedback_->stopNowRequested();
}

void FileListPage::runEnded(const RunSummary& summary) {
    // Cleared before the controls are enabled, because setRunControlsEnabled emits runningChanged,
    // and whoever hears it should find the run over.
    running_ = false;
    convertButton_->setIcon(iconResource(Icon::Convert));
    convertButton_->setText(QLatin1String(kConvertText));
    convertButton_->setToolTip(QString());
    convertButton_->setEnabled(listButtons_.convertEnabled());
    setRunControlsEnabled(true);
    // After a stopped or refused run neither closing action is taken: no folder opens and the
    // program stays.
    if (summary.stopped || summary.refused) return;
    if (actionAtEnd_ == kAfterOpenOutput && !summary.targetFolder.empty())
        DesktopOpener::openOrTell(fileUrl(summary.targetFolder), this);
    // Uses the action noted when the run began, so a setting changed since then does not count. It
    // comes last, when the page is already back in its resting state.
    if (actionAtEnd_ == kAfterExitProgram) emit quitAsked();
}
