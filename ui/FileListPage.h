#pragma once

#include "ConversionRun.h"
#include "ConvertOptions.h"
#include "JobList.h"
#include "ListButtons.h"
#include "QueuedRunEvents.h"
#include "WindowPage.h"

#include <memory>
#include <string>
#include <vector>

class BackgroundAddition;
class ConverterInvoker;
class FileListView;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class RunFeedback;
class RunProgressPanel;

// The file list page, the main window's working page: the job list in a three-column list with the
// buttons that edit it, the output choice (beside each source PDF, or under a destination folder),
// the Settings button, and Convert, which starts a conversion run and, as "Stop", stops it after the
// files being converted; pressed again, as "Stop Now", it ends them at once. The page
// owns the job list, the run and the copies of the settings a run uses.
//
// The job list owns the rows; the list shows them through its model, and the page shows what else
// the job list asks for (selection, focus, the buttons' states) and asks the user the list's
// questions. A run reports to the page through queued events, which the page applies to the job
// list, the Convert button, the controls and the progress shown (RunFeedback).
//
// Settings. The first time the page is shown it reads outMode and output (an empty output becomes
// ~/Brindlex/Lumarch/, which is created); every time it is shown it reads log, logpath (an empty one
// is the default log folder, DefaultLogFolder) and the conversion options; when Convert starts a run
// it reads after; when it is hidden by a page switch, and when it is destroyed, it stores output and
// outMode. Shows and hides that come from the window system (minimising, restoring) change nothing.
//
// A double-click on a row, or "Open Result" in the list's menu, opens the entry page (index.html) of
// the row's last conversion in the browser when that conversion succeeded.
//
// While a run is in progress the editing controls are disabled and the list takes no clicks, keys
// or drops; the main window refuses to switch pages, so the page stays as it is until the run ends.
class FileListPage final : public WindowPage, private JobListListener, private RunEvents {
    Q_OBJECT
  public:
    FileListPage(QWidget* host, const PageServices& services);
    // Stores the output settings (once the page has been shown). Should the program be ended under a
    // run, the files being converted are ended (Stop Now) and waited for first.
    ~FileListPage() override;

    // Adds the PDFs among `paths` (full paths) like files dropped on the page: folders and other files
    // are passed over. The program adds the PDFs named on its command line with it.
    void addDroppedFiles(const std::vector<std::string>& paths);

    // Starts adding the PDFs of `folder`, with those of all folders below it when `includeSubfolders`
    // is set; they are searched off the interface thread and appear in batches (see
    // BackgroundAddition), then the header and the buttons are refreshed. Meanwhile Convert reads
    // "Cancel", which ends the addition keeping what was added, and the page takes no other input.
    // What the add-folder command does with the folder the user picked; nothing during a run or
    // another addition.
    void addFolder(const std::string& folder, bool includeSubfolders);
    // The addition under way, if any, and the last one's count.
    const BackgroundAddition& addition() const { return *addition_; }

    // Stop Now: ends the files being converted at once (the second press of Stop does it); nothing
    // when no run is going on.
    void stopNow();

    const JobList& jobList() const { return jobList_; }
    // Says under the run's progress that `count` files wait to be added when the run ends (0: none).
    void showWaitingFiles(int count);
    // From Convert until the run has told the page its end.
    bool isRunning() const { return running_; }
    // What the page does with a run's progress besides its list: the progress shown above Convert,
    // the taskbar entry, staying awake, the notification at the end.
    RunFeedback& runFeedback() const { return *feedback_; }

  signals:
    // A run has started (true) or has ended (false); told before the page's controls come back.
    void runningChanged(bool running);
    // A run whose after-conversion action is "Exit Program" has ended (not stopped): the program is
    // to end through its event loop.
    void quitAsked();
    // The list's own addition of files (a folder's search, a drop) has ended.
    void additionEnded();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Adds the local files among `urls` as dropped files, and the PDFs of the folders among them with
    // those of their subfolders.
    void addDroppedUrls(const QList<QUrl>& urls);
    void createControls();
    void chooseAndAddFiles();
    void chooseAndAddFolder();
    void editOptions();
    void convertOrStop();
    void chooseDestination();
    void openDestination();
    void listClicked();
    void listRightClicked();
    // Selects every row (Ctrl+A, the menu's Select All).
    void selectAll();
    // Enables Convert, Remove, Up and Down as listButtons_ says.
    void applyListButtons();
    void listKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void showContextMenu();
    // Whether row `row` has a result to open: its last conversion succeeded, and no run is going on.
    bool hasResult(int row) const;
    // Opens the entry page (index.html) of row `row`'s last conversion in the browser, when it has one;
    // when the page is gone, says so.
    void openResult(int row);
    // Asks a question of the job list (removing rows) in a warning box with OK and Cancel.
    JobList::Confirm confirmer();
    void setDestinationControlsEnabled(bool enabled);

    // Enables (or disables) Add, the add-folder button, Remove, Up, Down, Settings and both output
    // radio buttons, in destination mode also the destination edit box, its "..." and Open; then tells
    // runningChanged: false when enabling (the run has ended), true when disabling. The Convert button
    // is left alone.
    void setRunControlsEnabled(bool enable);
    // Whether output goes under the destination folder ("Output to"), not beside each PDF.
    bool destinationChosen() const;
    void loadOutputSettings();
    void loadOptions();
    void loadRunSettings();
    void saveOutputSettings();

    // JobListListener.
    // Rows added, removed or moved, or the list cleared: the last run's summary no longer speaks of it.
    void rowsInserted() override;
    void rowsRemoved() override;
    void rowMoved() override;
    void reset() override;
    void selectionAsked(const RowSelection& selection) override;
    void focusAsked() override;
    void busyChanged(bool busy) override;
    // Shows the selection the job list asked for last. During a long addition once per batch added.
    void applySelection();
    // A folder's addition has added `added` PDFs so far.
    void additionProgressed(int added);

    // The page's own part of the run's events, on the interface thread, after the job list's and the
    // progress feedback's (see runListeners_).
    // Says in an error box, opened without waiting, that the run did not start and what to do.
    void destinationNotWritten(const std::string& folder, const std::string& reason) override;
    // Puts the controls back and does the after-conversion action the page does.
    void runEnded(const RunSummary& summary) override;

    const SettingsStore& settings_;
    JobList jobList_;
    ListButtons listButtons_{jobList_}; // told of the list's changes before the page
    JobListRunEvents listRunEvents_{jobList_};

    FileListView* list_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* addFolderButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* upButton_ = nullptr;
    QPushButton* downButton_ = nullptr;
    QToolButton* convertButton_ = nullptr;
    QRadioButton* sameFolderRadio_ = nullptr;
    QRadioButton* destinationRadio_ = nullptr;
    QLineEdit* destinationEdit_ = nullptr;
    QPushButton* chooseDestinationButton_ = nullptr;
    QPushButton* openDestinationButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    RunProgressPanel* progressPanel_ = nullptr;

    ConvertOptions options_;  // as last read from the settings
    bool logEnabled_ = false; // the setting log is 1, as last read
    std::string logFolder_;   // the setting logpath, as last read
    bool pageInitialised_ = false;
    bool running_ = false;
    int actionAtEnd_ =
        0; // the run's after-conversion action when the page does it: "Open Output", "Exit Program"

    bool busy_ = false; // a long addition is going on
    BackgroundAddition* addition_ = nullptr;
    QString summaryBeforeAddition_; // the line on the last run, shown again when a folder adds nothing
    RowSelection pendingSelection_; // asked for and not shown yet
    bool selectionPending_ = false;

    std::unique_ptr<RunFeedback> feedback_;
    std::unique_ptr<ConverterInvoker> invoker_;
    std::unique_ptr<ConversionRun> run_;
    // Who hears the run's events on the interface thread, in this order: the job list, the progress
    // feedback, the page.
    RunEventsFanOut runListeners_;
    QueuedRunEvents queuedEvents_{runListeners_, this};
};
