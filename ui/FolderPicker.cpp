#include "FolderPicker.h"

#include "DialogUnits.h"
#include "FileSystem.h"
#include "FolderTreeModel.h"
#include "ModalWindows.h"
#include "TextBytes.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <filesystem>
#include <system_error>

namespace {

constexpr int kWidthUnits = 220;
constexpr int kHeightUnits = 183;

constexpr char kNoSuchFolder[] =
    "There is no folder \"%1\".\nType the path of an existing folder, or choose one in the tree.";

// `path` with "~" standing for the home folder and without a "/" at its end (but for "/").
std::string folderPath(const std::string& path) {
    std::string folder = ExpandHomeFolder(path);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

FolderPicker::FolderPicker(bool includeSubfolders, const std::string& startFolder, QWidget* parent)
    : QDialog(parent) {
    DialogUnits::setUpDialog(this, "folderPicker", QStringLiteral("Browse For Folder"), kWidthUnits,
                             kHeightUnits);
    createControls();
    showStart(includeSubfolders, startFolder);
}

void FolderPicker::createControls() {
    using DialogUnits::create;
    folders_ = new FolderTreeModel(this);
    shellTree_ = create<QTreeView>(this, "folderTree", 12, 12, 198, 116);
    shellTree_->setModel(folders_);
    shellTree_->setAccessibleName(QStringLiteral("Folders"));
    shellTree_->setHeaderHidden(true);
    shellTree_->setUniformRowHeights(true);
    shellTree_->setSelectionMode(QAbstractItemView::SingleSelection);
    shellTree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    shellTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    shellTree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    shellTree_->setDragEnabled(false);
    shellTree_->setAcceptDrops(false);
    shellTree_->setContextMenuPolicy(Qt::PreventContextMenu);
    // One column as wide as its widest shown folder, scrolled sideways when wider than the tree.
    shellTree_->header()->setStretchLastSection(false);
    shellTree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    shellTree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* pathLabel = create<QLabel>(this, "folderPathLabel", QStringLiteral("&Folder:"), 12, 134, 26, 8);
    pathField_ = create<QLineEdit>(this, "folderPathField", 38, 132, 172, 12);
    pathField_->setAccessibleName(QStringLiteral("Folder path"));
    pathLabel->setBuddy(pathField_);

    includeSubfoldersCheck_ = create<QCheckBox>(this, "includeSubfoldersCheck",
                                                QStringLiteral("Include Subfolder"), 12, 150, 72, 10);
    okButton_ = create<QPushButton>(this, "okButton", QStringLiteral("OK"), 108, 162, 50, 14);
    okButton_->setDefault(true);
    cancelButton_ = create<QPushButton>(this, "cancelButton", QStringLiteral("Cancel"), 162, 162, 50, 14);

    setTabOrder(shellTree_, pathField_);
    setTabOrder(pathField_, includeSubfoldersCheck_);
    setTabOrder(includeSubfoldersCheck_, okButton_);
    setTabOrder(okButton_, cancelButton_);

    connect(shellTree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FolderPicker::selectionChanged);
    connect(pathField_, &QLineEdit::textEdited, this, &FolderPicker::updateOkButton);
    // The user's own move in the tree, or typing in the field, ends the way down to the start folder.
    connect(pathField_, &QLineEdit::textEdited, this, [this] { pendingFolder_.clear(); });
    connect(shellTree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!selectingStart_) pendingFolder_.clear();
    });
    connect(shellTree_, &QTreeView::pressed, this, [this] { pendingFolder_.clear(); });
    // The way down goes on once a folder on it has been listed (after the model has taken it whole).
    connect(folders_, &QAbstractItemModel::rowsInserted, this, &FolderPicker::goOnToStart,
            Qt::QueuedConnection);
    connect(folders_, &QAbstractItemModel::dataChanged, this, &FolderPicker::goOnToStart,
            Qt::QueuedConnection);
    connect(okButton_, &QPushButton::clicked, this, &FolderPicker::takeFolder);
    connect(cancelButton_, &QPushButton::clicked, this, &FolderPicker::reject);
}

void FolderPicker::showStart(bool includeSubfolders, const std::string& startFolder) {
    const QModelIndex home = folders_->homeIndex();
    const QModelIndex first = home.isValid() ? home : folders_->rootIndex(); // no home folder: the root
    shellTree_->expand(first);
    // The folder the tree frames as its current one is the one chosen: OK takes what the user sees.
    selectingStart_ = true;
    shellTree_->setCurrentIndex(first);
    selectingStart_ = false;
    selectionChanged();
    includeSubfoldersCheck_->setChecked(includeSubfolders);
    shellTree_->setFocus();
    const std::string start = folderPath(startFolder);
    if (!start.empty() && start.front() == '/' && start != folders_->path(first)) {
        pendingFolder_ = start;
        goOnToStart();
    }
}

void FolderPicker::goOnToStart() {
    if (pendingFolder_.empty()) return;
    const QModelIndex closest = folders_->closestIndex(pendingFolder_);
    if (!closest.isValid()) {
        pendingFolder_.clear();
        return;
    }
    selectingStart_ = true;
    shellTree_->setCurrentIndex(closest);
    shellTree_->scrollTo(closest);
    selectingStart_ = false;
    // There, or the rest of the way is gone (or hidden): the nearest folder stays selected.
    if (folders_->path(closest) == pendingFolder_ || folders_->isListed(closest)) {
        pendingFolder_.clear();
        return;
    }
    shellTree_->expand(closest); // lists it; its rows bring the way on
}

void FolderPicker::selectionChanged() {
    const std::string selected = selectedFolder();
    if (selected.empty())
        pathField_->clear();
    else
        showPath(*pathField_, selected);
    updateOkButton();
}

void FolderPicker::updateOkButton() {
    okButton_->setEnabled(!shellTree_->selectionModel()->selectedRows().isEmpty() ||
                          !pathField_->text().trimmed().isEmpty());
}

std::string FolderPicker::selectedFolder() const {
    const QModelIndexList selected = shellTree_->selectionModel()->selectedRows();
    return selected.isEmpty() ? std::string() : folders_->path(selected.constFirst());
}

void FolderPicker::takeFolder() {
    std::string folder = pathIn(*pathField_);
    if (folder != selectedFolder()) {
        // A path the user typed or pasted; an empty field leaves the selected folder.
        const QString typed = pathField_->text().trimmed();
        folder = typed.isEmpty() ? selectedFolder() : folderPath(toBytes(typed));
        std::error_code error;
        if (folder.empty() || folder.front() != '/' || !std::filesystem::is_directory(folder, error)) {
            ModalWindows::message(this, QMessageBox::Warning, QLatin1String(kNoSuchFolder).arg(typed));
            pathField_->setFocus();
            return;
        }
    }
    chosen_ = std::move(folder);
    accept();
}

std::optional<FolderChoice> FolderPicker::ask() {
    if (ModalWindows::exec(*this) != QDialog::Accepted) return std::nullopt;
    return FolderChoice{chosen_, includeSubfoldersCheck_->isChecked()};
}
