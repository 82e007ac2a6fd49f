#pragma once

#include <QDialog>

#include <optional>
#include <string>

class FolderTreeModel;
class QCheckBox;
class QPushButton;
class QTreeView;

// What the folder picker returns: the chosen folder's path (empty when no folder was selected) and the
// "Include Subfolder" check box.
struct FolderChoice {
    std::string folder;
    bool includeSubfolders = false;
};

// The folder picker, with which the user adds a whole folder of PDFs: a tree of the file system's
// folders (see FolderTreeModel) with the home folder expanded at the top, and "Include Subfolder".
// OK (or Enter) returns the choice, Cancel (or Escape) nothing. The picker opens with the home folder
// current and selected, so the folder it frames is the one OK takes; OK can be pressed only while a
// folder is selected. The tree offers no context menu and takes no drags or drops.
class FolderPicker final : public QDialog {
    Q_OBJECT
  public:
    // A picker owned by `parent` whose check box shows `includeSubfolders`.
    explicit FolderPicker(bool includeSubfolders, QWidget* parent = nullptr);

    // Runs the picker modally; the choice when it was closed with OK, nothing after Cancel.
    std::optional<FolderChoice> ask();

    QTreeView* shellTree() const { return shellTree_; }
    FolderTreeModel* folders() const { return folders_; }

  private:
    void createControls();
    // Frames and selects the home folder, shows the check box's state and puts the focus on the tree.
    void showStart(bool includeSubfolders);
    // Enables OK while a folder is selected.
    void updateOkButton();
    // The path of the selected folder; empty when none is selected.
    std::string selectedFolder() const;

    FolderTreeModel* folders_ = nullptr;
    QTreeView* shellTree_ = nullptr;
    QCheckBox* includeSubfoldersCheck_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
