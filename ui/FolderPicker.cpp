#include "FolderPicker.h"

#include "DialogUnits.h"
#include "FolderTreeModel.h"
#include "ModalWindows.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>

namespace {

constexpr int kWidthUnits = 220;
constexpr int kHeightUnits = 183;

} // namespace

FolderPicker::FolderPicker(bool includeSubfolders, QWidget* parent) : QDialog(parent) {
    DialogUnits::setUpDialog(this, "folderPicker", QStringLiteral("Browse For Folder"), kWidthUnits,
                             kHeightUnits);
    createControls();
    showStart(includeSubfolders);
}

void FolderPicker::createControls() {
    using DialogUnits::create;
    folders_ = new FolderTreeModel(this);
    shellTree_ = create<QTreeView>(this, "folderTree", 12, 12, 198, 132);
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

    includeSubfoldersCheck_ = create<QCheckBox>(this, "includeSubfoldersCheck",
                                                QStringLiteral("Include Subfolder"), 12, 150, 72, 10);
    okButton_ = create<QPushButton>(this, "okButton", QStringLiteral("OK"), 108, 162, 50, 14);
    okButton_->setDefault(true);
    cancelButton_ = create<QPushButton>(this, "cancelButton", QStringLiteral("Cancel"), 162, 162, 50, 14);

    setTabOrder(shellTree_, includeSubfoldersCheck_);
    setTabOrder(includeSubfoldersCheck_, okButton_);
    setTabOrder(okButton_, cancelButton_);

    connect(shellTree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FolderPicker::updateOkButton);
    connect(okButton_, &QPushButton::clicked, this, &FolderPicker::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &FolderPicker::reject);
}

void FolderPicker::showStart(bool includeSubfolders) {
    const QModelIndex home = folders_->homeIndex();
    const QModelIndex first = home.isValid() ? home : folders_->rootIndex(); // no home folder: the root
    shellTree_->expand(first);
    // The folder the tree frames as its current one is the one chosen: OK takes what the user sees.
    shellTree_->setCurrentIndex(first);
    updateOkButton();
    includeSubfoldersCheck_->setChecked(includeSubfolders);
    shellTree_->setFocus();
}

void FolderPicker::updateOkButton() {
    okButton_->setEnabled(!shellTree_->selectionModel()->selectedRows().isEmpty());
}

std::string FolderPicker::selectedFolder() const {
    const QModelIndexList selected = shellTree_->selectionModel()->selectedRows();
    return selected.isEmpty() ? std::string() : folders_->path(selected.constFirst());
}

std::optional<FolderChoice> FolderPicker::ask() {
    if (ModalWindows::exec(*this) != QDialog::Accepted) return std::nullopt;
    return FolderChoice{selectedFolder(), includeSubfoldersCheck_->isChecked()};
}
