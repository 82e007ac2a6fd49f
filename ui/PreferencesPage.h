#pragma once

#include "WindowPage.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QPushButton;

// The preferences page, the main window's second page: the action after a conversion run (after) and
// whether, and where, the run's log is written (log, logpath).
//
// The page keeps nothing between visits: it loads its values from the settings file when it is
// created and every time it is shown, and stores them every time it is hidden by a page switch and
// when it is destroyed. Shows and hides that come from the window system (minimising, restoring) change
// nothing. The file list page and the run read the values from the settings file.
//
// An action number outside the list shows no selection and is stored as -1. An empty logpath shows the
// default log folder (DefaultLogFolder: the executable's folder of a portable copy, otherwise the
// user's state folder ~/.local/state/Lumarch/), with a trailing "/", and is stored in that form. The
// log folder box and its "..." are enabled while "Record Log" is checked; a load only ever enables
// them. A log folder that cannot be written is reported with a warning owned by the page when it is
// chosen with "...", typed (when the editing ends), or when "Record Log" is checked.
class PreferencesPage final : public WindowPage {
    Q_OBJECT
  public:
    PreferencesPage(QWidget* host, const PageServices& services);
    // Stores the page's values.
    ~PreferencesPage() override;

    // Settings to page: after, log and logpath.
    void loadPreferences();
    // Page to settings: after, log and logpath, in that order.
    void savePreferences();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void createControls();
    void setLogControlsEnabled(bool enabled);
    // "Record Log" clicked: enables the log folder's controls and checks the folder, or disables them.
    void recordLogClicked();
    // "...": the log folder chosen in a folder dialog.
    void chooseLogFolder();
    // Warns when the log folder in the box cannot be written (LogFolderProblem).
    void checkLogFolder();

    const SettingsStore& settings_;
    bool shownAsPage_ = false;

    QCheckBox* recordLogCheck_ = nullptr;
    QLineEdit* logFolderEdit_ = nullptr;
    QPushButton* chooseLogFolderButton_ = nullptr;
    QComboBox* afterList_ = nullptr;
    QPointer<QMessageBox> logFolderWarning_; // while a warning about the folder is open
};
