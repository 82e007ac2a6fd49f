#pragma once

#include "CPage.h"
#include "ConvertOptions.h"

#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <vector>

class ConversionRun;
class ConverterInvoker;
class JobList;
class JobListCtrl;
class QAbstractButton;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QtJobListView;
class RunFeedback;
class RunProgressPanel;

// The file list page, the main window's working page: the job list in a three-column list with the
// buttons that edit it, the output choice (beside each source PDF, or under a destination folder),
// the Settings button, and Convert, which starts a conversion run and, as "Stop", stops it. The page
// owns the job list, the run and the copies of the settings a run uses.
//
// Settings. The first time the page is shown it reads outMode and output (an empty output becomes
// ~/Brindlex/Lumarch/, which is created); every time it is shown it reads log, logpath (an empty one
// is the default log folder, DefaultLogFolder) and the conversion options and hands them to the run;
// when it is hidden by a page switch, and when it is destroyed, it stores output and outMode. Shows and
// hides that come from the window system (minimising, restoring) change nothing.
//
// While a run is in progress the editing controls are disabled and the list takes no clicks, keys
// or drops; the main window refuses to switch pages, so the page stays as it is until the run ends.
class CMainDlg final : public CPage {
    Q_OBJECT
  public:
    // `workerPath`: the conversion worker to run; empty for corvaset-worker beside the executable.
    explicit CMainDlg(QWidget* host, const std::string& workerPath = {});
    // Stores the output settings (once the page has been shown). Should the program be ended under a
    // run, the run is stopped after its current file and waited for first.
    ~CMainDlg() override;

    // Takes the main window the page lives in; it receives WM_CONVERT_STATE. Called once, after the
    // page has been placed in the main window.
    void OnInitDialog();

    // Adds the PDFs among `paths` (full paths) like files dropped on the page: folders and other files
    // are passed over. The program adds the PDFs named on its command line with it.
    void addDroppedFiles(const std::vector<std::string>& paths);

    // Adds the PDFs of `folder`, with those of all folders below it when `includeSubfolders` is set,
    // keeping the window painting meanwhile; then refreshes the header and the buttons. What the
    // add-folder command does with the folder the user picked.
    void addFolder(const std::string& folder, bool includeSubfolders);

    // The control with dialog id `controlId` (see PageControl), or nullptr.
    QWidget* control(int controlId) const;
    QWidget* mainWindow() const { return mainWindow_; }
    bool isRunning() const;
    // What the page does with a run's progress besides its list: the progress shown above Convert,
    // the taskbar entry, staying awake, the notification at the end.
    RunFeedback& runFeedback() const { return *feedback_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createControls();
    void OnAddFolder();
    void OnSettings();
    void OnConvert();
    void OnSameFolderRadio();
    void OnDestinationRadio();
    void OnChooseDestination();
    void OnOpenDestination();
    void OnListClick();
    void OnListRightClick();
    void OnListKey(int key, Qt::KeyboardModifiers modifiers);
    void showContextMenu();
    void setDestinationControlsEnabled(bool enabled);
    int selectedRowCount() const;

    // outMode between the variable and the radio buttons: true reads the radio buttons into outMode,
    // false checks the radio button of outMode.
    void UpdateData(bool saveAndValidate);
    void LoadOutputSettings();
    void LoadOptions();
    void LoadRunSettings();
    void SaveOutputSettings();

    JobListCtrl* list_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* addFolderButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* upButton_ = nullptr;
    QPushButton* downButton_ = nullptr;
    QToolButton* convertButton_ = nullptr;
    QGroupBox* outputGroup_ = nullptr;
    QRadioButton* sameFolderRadio_ = nullptr;
    QRadioButton* destinationRadio_ = nullptr;
    QLineEdit* destinationEdit_ = nullptr;
    QPushButton* chooseDestinationButton_ = nullptr;
    QPushButton* openDestinationButton_ = nullptr;
    QGroupBox* defaultGroup_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    RunProgressPanel* progressPanel_ = nullptr;
    std::map<int, QWidget*> controls_;

    int outMode_ = 0;        // 0 beside the source, 1 under the destination folder
    ConvertOptions options_; // as last read from the settings
    int logEnabled_ = 0;     // the setting log, as last read
    std::string logFolder_;  // the setting logpath, as last read
    bool pageInitialised_ = false;
    QPointer<QWidget> mainWindow_;

    // Declared in the order they depend on each other; the run goes first when the page is destroyed.
    std::unique_ptr<QtJobListView> view_;
    std::unique_ptr<ConverterInvoker> invoker_;
    std::unique_ptr<JobList> jobList_;
    std::unique_ptr<RunFeedback> feedback_;
    std::unique_ptr<ConversionRun> run_;
};
