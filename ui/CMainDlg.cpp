#include "CMainDlg.h"

#include "CBase.h"
#include "CDirdlg.h"
#include "ChildProcessConverterInvoker.h"
#include "ConversionRun.h"
#include "DialogUnits.h"
#include "FileListAccessibility.h"
#include "FileSystem.h"
#include "JobList.h"
#include "JobListCtrl.h"
#include "QtJobListView.h"
#include "RunFeedback.h"
#include "RunProgressPanel.h"
#include "SettingKeys.h"
#include "Settings.h"
#include "SkinArt.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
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
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <limits>

namespace {

constexpr char kChooseDestinationTitle[] = "Please choose destination folder:";

QString fromBytes(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

std::string toBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

template <class Widget>
Widget* makeControl(QWidget* page, const char* objectName, int x, int y, int width, int height) {
    auto* widget = new Widget(page);
    widget->setObjectName(QLatin1String(objectName));
    DialogUnits::place(widget, x, y, width, height);
    return widget;
}

QPushButton* makeButton(QWidget* page, const char* objectName, const char* text, int x, int y, int width,
                        int height) {
    auto* button = makeControl<QPushButton>(page, objectName, x, y, width, height);
    button->setText(QLatin1String(text));
    button->setAutoDefault(false);
    return button;
}

} // namespace

CMainDlg::CMainDlg(QWidget* host, const std::string& workerPath) : CPage(host) {
    setObjectName(QStringLiteral("fileListPage"));
    setAcceptDrops(true);
    createControls();

    view_ = std::make_unique<QtJobListView>(*this, *list_);
    if (workerPath.empty())
        invoker_ = std::make_unique<ChildProcessConverterInvoker>();
    else
        invoker_ = std::make_unique<ChildProcessConverterInvoker>(workerPath);
    jobList_ = std::make_unique<JobList>(*view_);
    run_ = std::make_unique<ConversionRun>(*jobList_, *view_, *view_, *invoker_);
    feedback_ = std::make_unique<RunFeedback>(*progressPanel_, *this);
    run_->setRunListener(feedback_.get());
    list_->setIgnoreInput([this] { return isRunning(); });
    list_->setBeforeInput([this] { view_->applyDeferredChanges(); });

    connect(addButton_, &QPushButton::clicked, this, [this] { jobList_->AddFiles(); });
    connect(addFolderButton_, &QPushButton::clicked, this, &CMainDlg::OnAddFolder);
    connect(removeButton_, &QPushButton::clicked, this, [this] { jobList_->RemoveSelected(); });
    connect(upButton_, &QPushButton::clicked, this, [this] { jobList_->MoveUp(); });
    connect(downButton_, &QPushButton::clicked, this, [this] { jobList_->MoveDown(); });
    connect(convertButton_, &QToolButton::clicked, this, &CMainDlg::OnConvert);
    connect(settingsButton_, &QPushButton::clicked, this, &CMainDlg::OnSettings);
    connect(sameFolderRadio_, &QRadioButton::clicked, this, &CMainDlg::OnSameFolderRadio);
    connect(destinationRadio_, &QRadioButton::clicked, this, &CMainDlg::OnDestinationRadio);
    connect(chooseDestinationButton_, &QPushButton::clicked, this, &CMainDlg::OnChooseDestination);
    connect(openDestinationButton_, &QPushButton::clicked, this, &CMainDlg::OnOpenDestination);
    connect(list_, &JobListCtrl::leftClicked, this, &CMainDlg::OnListClick);
    connect(list_, &JobListCtrl::rightClicked, this, &CMainDlg::OnListRightClick);
    connect(list_, &JobListCtrl::keyDown, this, &CMainDlg::OnListKey);
}

CMainDlg::~CMainDlg() {
    // The main window never closes during a run; should the program be ended under one all the same,
    // the run is stopped and drained here, while the widgets its worker calls on still exist.
    if (run_->isRunning()) {
        run_->OnConvert(); // requests the stop; the current file finishes
        while (run_->isRunning()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
    run_->waitForIdle();
    if (pageInitialised_) SaveOutputSettings();
}

void CMainDlg::createControls() {
    list_ = new JobListCtrl(this);
    list_->setObjectName(QStringLiteral("fileList"));
    DialogUnits::place(list_, 12, 6, 300, 204);

    addButton_ = makeButton(this, "addButton", "Add", 318, 6, 48, 14);
    addFolderButton_ = makeButton(this, "addFolderButton", "...", 366, 6, 18, 14);
    removeButton_ = makeButton(this, "removeButton", "Remove", 318, 24, 66, 14);
    upButton_ = makeButton(this, "upButton", "Up", 318, 42, 66, 14);
    downButton_ = makeButton(this, "downButton", "Down", 318, 60, 66, 14);
    for (QPushButton* button : {addButton_, removeButton_, upButton_, downButton_})
        button->setIconSize(QSize(16, 16));

    convertButton_ = makeControl<QToolButton>(this, "convertButton", 318, 168, 66, 44);
    convertButton_->setText(QLatin1String(RunText::kConvertButton));
    convertButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    convertButton_->setIconSize(QSize(32, 32));
    progressPanel_ = new RunProgressPanel(this);

    outputGroup_ = makeControl<QGroupBox>(this, "outputGroup", 84, 216, 300, 54);
    outputGroup_->setTitle(QStringLiteral("Output"));
    sameFolderRadio_ = makeControl<QRadioButton>(this, "sameFolderRadio", 96, 228, 126, 10);
    sameFolderRadio_->setText(QStringLiteral("Save in the same folder  as source"));
    destinationRadio_ = makeControl<QRadioButton>(this, "destinationRadio", 96, 239, 73, 10);
    destinationRadio_->setText(QStringLiteral("Destination folder"));
    destinationEdit_ = makeControl<QLineEdit>(this, "destinationEdit", 96, 251, 216, 12);
    destinationEdit_->setMaxLength(std::numeric_limits<int>::max());
    chooseDestinationButton_ = makeButton(this, "chooseDestinationButton", "...", 318, 251, 30, 14);
    openDestinationButton_ = makeButton(this, "openDestinationButton", "Open", 348, 251, 31, 14);

    defaultGroup_ = makeControl<QGroupBox>(this, "defaultGroup", 12, 216, 66, 54);
    defaultGroup_->setTitle(QStringLiteral("Default"));
    settingsButton_ = makeButton(this, "settingsButton", "Settings", 24, 240, 44, 14);

    // The group boxes only frame their controls; those lie above them.
    outputGroup_->lower();
    defaultGroup_->lower();

    for (QWidget* disabled : {static_cast<QWidget*>(removeButton_), static_cast<QWidget*>(upButton_),
                              static_cast<QWidget*>(downButton_), static_cast<QWidget*>(convertButton_)})
        disabled->setEnabled(false);

    controls_ = {
        {PageControl::Settings, settingsButton_},
        {PageControl::List, list_},
        {PageControl::Add, addButton_},
        {PageControl::AddFolder, addFolderButton_},
        {PageControl::Remove, removeButton_},
        {PageControl::Up, upButton_},
        {PageControl::Down, downButton_},
        {PageControl::Convert, convertButton_},
        {PageControl::SameFolderRadio, sameFolderRadio_},
        {PageControl::DestinationRadio, destinationRadio_},
        {PageControl::DestinationEdit, destinationEdit_},
        {PageControl::ChooseDestination, chooseDestinationButton_},
        {PageControl::OpenDestination, openDestinationButton_},
    };
    DescribeFileListPage(*this);
}

void CMainDlg::OnInitDialog() {
    mainWindow_ = window();
}

QWidget* CMainDlg::control(int controlId) const {
    const auto found = controls_.find(controlId);
    return found == controls_.end() ? nullptr : found->second;
}

bool CMainDlg::isRunning() const {
    return run_->isRunning();
}

void CMainDlg::addDroppedFiles(const std::vector<std::string>& paths) {
    jobList_->AddDroppedFiles(paths, isRunning());
}

void CMainDlg::addFolder(const std::string& folder, bool includeSubfolders) {
    jobList_->AddFolder(folder, includeSubfolders);
    jobList_->AfterAdding();
}

void CMainDlg::showEvent(QShowEvent* event) {
    CPage::showEvent(event);
    if (event->spontaneous()) return; // restored from the taskbar: nothing to load
    if (!pageInitialised_) {
        pageInitialised_ = true;
        jobList_->RefreshCountHeader();
        addButton_->setIcon(iconResource(kAddIcon));
        removeButton_->setIcon(iconResource(kRemoveIcon));
        upButton_->setIcon(iconResource(kUpIcon));
        downButton_->setIcon(iconResource(kDownIcon));
        convertButton_->setIcon(iconResource(PageIcon::Convert));
        LoadOutputSettings();
        UpdateData(false);
    }
    LoadRunSettings();
    UpdateData(false);
}

void CMainDlg::hideEvent(QHideEvent* event) {
    CPage::hideEvent(event);
    // Only a page switch hides the page itself; minimising and closing the main window do not.
    if (event->spontaneous() || !isHidden()) return;
    if (pageInitialised_) SaveOutputSettings();
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !isRunning())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls() && !isRunning())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainDlg::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(toBytes(url.toLocalFile()));
    jobList_->AddDroppedFiles(paths, isRunning());
    event->acceptProposedAction();
}

void CMainDlg::OnAddFolder() {
    UpdateData(true);
    // The picker stores its choice in the settings file, where it is read back.
    CDirdlg picker(g_szIniFile, this);
    if (picker.exec() == QDialog::Accepted) {
        const int includeSubfolders = ReadKeyInt(SettingKeys::subdir);
        jobList_->AddFolder(ReadKeyText(SettingKeys::openDir), includeSubfolders != 0);
    }
    jobList_->AfterAdding();
}

void CMainDlg::OnSettings() {
    // The dialog stores the options in the settings file, where they are read back.
    CBase dialog(options_, g_szIniFile, this);
    if (dialog.exec() == QDialog::Accepted) LoadOptions();
}

void CMainDlg::OnConvert() {
    UpdateData(true);
    run_->OnConvert();
}

void CMainDlg::OnSameFolderRadio() {
    setDestinationControlsEnabled(false);
}

void CMainDlg::OnDestinationRadio() {
    setDestinationControlsEnabled(true);
}

void CMainDlg::OnChooseDestination() {
    QFileDialog dialog(this, QLatin1String(kChooseDestinationTitle), QDir::homePath());
    dialog.setObjectName(QStringLiteral("destinationDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString folder = dialog.selectedFiles().constFirst();
    if (folder.isEmpty()) return;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    destinationEdit_->setText(folder);
}

void CMainDlg::OnOpenDestination() {
    // Opened as typed, "~/" standing for the home folder, without a test: the desktop's handler says
    // what it cannot open.
    const std::string folder = ExpandHomeFolder(toBytes(destinationEdit_->text()));
    if (folder.empty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fromBytes(folder)).absoluteFilePath()));
}

void CMainDlg::OnListClick() {
    if (isRunning()) return;
    jobList_->UpdateEditButtons(selectedRowCount());
}

void CMainDlg::OnListRightClick() {
    if (isRunning()) return;
    jobList_->UpdateEditButtons(selectedRowCount());
    showContextMenu();
}

void CMainDlg::OnListKey(int key, Qt::KeyboardModifiers modifiers) {
    if (isRunning()) return;
    if (key == Qt::Key_Delete) jobList_->RemoveSelected();
    if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) jobList_->SelectAll();
}

void CMainDlg::showContextMenu() {
    const bool noSelection = selectedRowCount() == 0;
    const bool empty = list_->model()->rowCount() == 0;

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
    addCommand("menuAddFiles", "Add Files(s)...", true, [this] { jobList_->AddFiles(); });
    addCommand("menuAddFolder", "Add Folder...", true, [this] { OnAddFolder(); });
    menu.addSeparator();
    addCommand("menuRemove", "Remove                          Del", !noSelection,
               [this] { jobList_->RemoveSelected(); });
    addCommand("menuClearAll", "Clear All", !empty, [this] { jobList_->ClearAll(); });
    menu.addSeparator();
    addCommand("menuUp", "Up", !noSelection, [this] { jobList_->MoveUp(); });
    addCommand("menuDown", "Down", !noSelection, [this] { jobList_->MoveDown(); });
    menu.addSeparator();
    addCommand("menuSelectAll", "Select All                  Ctrl+A", !empty,
               [this] { jobList_->SelectAll(); });

    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen != nullptr && commands.count(chosen) != 0) commands[chosen]();
}

void CMainDlg::setDestinationControlsEnabled(bool enabled) {
    destinationEdit_->setEnabled(enabled);
    chooseDestinationButton_->setEnabled(enabled);
    openDestinationButton_->setEnabled(enabled);
}

int CMainDlg::selectedRowCount() const {
    view_->applyDeferredChanges();
    return static_cast<int>(list_->selectionModel()->selectedRows().size());
}

void CMainDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate)
        outMode_ = destinationRadio_->isChecked() ? 1 : 0;
    else
        (outMode_ == 1 ? destinationRadio_ : sameFolderRadio_)->setChecked(true);
}

void CMainDlg::LoadOutputSettings() {
    outMode_ = ReadOutMode();
    setDestinationControlsEnabled(outMode_ == 1);
    destinationEdit_->setText(fromBytes(ReadOutputFolder()));
}

void CMainDlg::LoadOptions() {
    options_ = ::LoadOptions();
    run_->setOptions(options_);
}

void CMainDlg::LoadRunSettings() {
    logEnabled_ = ReadKeyInt(SettingKeys::log);
    logFolder_ = ReadKeyText(SettingKeys::logpath);
    // An empty folder is the default one, which the preferences page shows for it.
    if (logFolder_.empty()) logFolder_ = DefaultLogFolder();
    run_->setLogSettings(logEnabled_, logFolder_);
    LoadOptions();
}

void CMainDlg::SaveOutputSettings() {
    UpdateData(true);
    WriteKeyText(SettingKeys::output, toBytes(destinationEdit_->text()));
    WriteKeyInt(SettingKeys::outMode, outMode_);
}
