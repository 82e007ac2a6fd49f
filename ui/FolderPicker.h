#pragma once

#include <QDialog>

#include <optional>
#include <string>

class FolderTreeModel;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeView;

// What the folder picker returns: the chosen folder's path (empty when no folder was selected) and the
// "Include Subfolder" check box.
struct FolderChoice {
    std::string folder;
    bool includeSubfolders = false;
};

// The folder picker, with which the user adds a whole folder of PDFs: a tree of the file system's
// folders (see FolderTreeModel) with the home folder expanded at the top, a field with the chosen
// folder's path, in which a path can also be typed or pasted, and "Include Subfolder". OK (or Enter)
// returns the choice, Cancel (or Escape) nothing.
//
// The picker opens at the folder chosen last: the tree opens its way down to it and selects it (or
// the nearest folder above it that is still there; the home folder when there is none), so the
// folder it frames is the one OK takes. Selecting a folder shows its path in the field; a path the
// user typed there is what OK takes, when it names a folder (else a message says so and the picker
// stays open). OK can be pressed only while a folder is selected or a path typed. The tree offers no
// context menu and takes no drags or drops; folders made or removed meanwhile show or go.
class FolderPicker final : public QDialog {
    Q_OBJECT
  public:
    // A picker owned by `parent` whose check box shows `includeSubfolders`, opening at `startFolder`
    // (the file system's bytes; empty or "~/": the home folder).
    explicit FolderPicker(bool includeSubfolders, const std::string& startFolder = {},
                          QWidget* parent = nullptr);

    // Runs the picker modally; the choice when it was closed with OK, nothing after Cancel.
    std::optional<FolderChoice> ask();

    QTreeView* shellTree() const { return shellTree_; }
    QLineEdit* pathField() const { return pathField_; }
    // Whether the tree is still opening its way down to the start folder.
    bool isGoingToStart() const { return !pendingFolder_.empty(); }
    FolderTreeModel* folders() const { return folders_; }

  private:
    void createControls();
    // Frames and selects the start folder (the home folder first), shows the check box's state and puts
    // the focus on the tree.
    void showStart(bool includeSubfolders, const std::string& startFolder);
    // Frames and selects the folder nearest to pendingFolder_ shown so far, and opens it when the way
    // goes on below it; ends once the folder or the nearest one left is reached.
    void goOnToStart();
    // The selection changed: the field shows the selected folder; OK is enabled while there is a
    // folder to take.
    void selectionChanged();
    void updateOkButton();
    // The path of the selected folder; empty when none is selected.
    std::string selectedFolder() const;
    // OK: takes the folder, or says why it cannot.
    void takeFolder();

    FolderTreeModel* folders_ = nullptr;
    QTreeView* shellTree_ = nullptr;
    QLineEdit* pathField_ = nullptr;
    std::string chosen_;
    std::string pendingFolder_;
    bool selectingStart_ = false;
    QCheckBox* includeSubfoldersCheck_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
