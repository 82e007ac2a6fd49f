#pragma once

#include <QDialog>

#include <optional>
#include <string>

class FolderTreeModel;
class QCheckBox;
class QPushButton;
class QTreeView;

// What the folder picker returns: the chosen folder's path (empty when no folder was selected) and the
// "Include Subfolder" check box (1 checked, 0 not).
struct FolderChoice {
    std::string folder;
    int includeSubfolders = 0;
};

// The folder picker, with which the user adds a whole folder of PDFs: a tree of the file system's
// folders (see FolderTreeModel) with the home folder expanded at the top, and "Include Subfolder".
// OK (or Enter) returns the choice, Cancel (or Escape) nothing. The picker opens with the home folder
// current and selected, so the folder it frames is the one OK takes; OK can be pressed only while a
// folder is selected. The tree offers no context menu and takes no drags or drops.
class CDirdlg final : public QDialog {
    Q_OBJECT
  public:
    // A picker owned by `parent` whose check box shows `includeSubfolders` (checked for 1 only).
    explicit CDirdlg(int includeSubfolders, QWidget* parent = nullptr);

    // Runs the picker modally; the choice when it was closed with OK, nothing after Cancel.
    std::optional<FolderChoice> DoModal();

    QTreeView* shellTree() const { return shellTree_; }
    FolderTreeModel* folders() const { return folders_; }

  private:
    void createControls();
    void OnInitDialog();
    // includeSubfolders between the variable and the check box: true reads the check box, false sets it.
    void UpdateData(bool saveAndValidate);
    // Enables OK while a folder is selected.
    void updateOkButton();
    // The path of the selected folder; empty when none is selected.
    std::string selectedFolder() const;

    int includeSubfolders_ = 0;

    FolderTreeModel* folders_ = nullptr;
    QTreeView* shellTree_ = nullptr;
    QCheckBox* includeSubfoldersCheck_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
