#pragma once

#include <QDialog>

#include <string>

class FolderTreeModel;
class QCheckBox;
class QPushButton;
class QTreeView;

// The folder picker, with which the user adds a whole folder of PDFs: a tree of the file system's
// folders (see FolderTreeModel) with the home folder expanded at the top, and "Include Subfolder".
// It returns its result through the settings file: OK (or Enter) writes subdir (the check box) and
// then openDir (the selected folder's path; empty when no folder is selected), and the caller reads
// both back; Cancel (or Escape) writes nothing. The check box opens as it was last confirmed with OK.
// The tree selects nothing of its own accord, offers no context menu and takes no drags or drops.
class CDirdlg final : public QDialog {
    Q_OBJECT
  public:
    // `iniPath`: the settings file the dialog reads and writes.
    explicit CDirdlg(const std::string& iniPath, QWidget* parent = nullptr);

    QTreeView* shellTree() const { return shellTree_; }
    FolderTreeModel* folders() const { return folders_; }

  public slots:
    // OK: writes subdir and openDir, then closes the dialog with the result Accepted.
    void accept() override;

  private:
    void createControls();
    void OnInitDialog();
    // includeSubfolders between the variable and the check box: true reads the check box, false sets it.
    void UpdateData(bool saveAndValidate);
    // The path of the selected folder; empty when none is selected.
    std::string selectedFolder() const;

    std::string iniPath_;
    int includeSubfolders_ = 0;

    FolderTreeModel* folders_ = nullptr;
    QTreeView* shellTree_ = nullptr;
    QCheckBox* includeSubfoldersCheck_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
