#pragma once

#include "RunEvents.h"
#include "RunProgress.h"
#include "RunProgressPanel.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

class DesktopNotifier;
class RunProgressPanel;
class SleepInhibitor;
class TaskbarProgress;

// What the desktop program does with a run's progress, as the file list page hands it the run's
// events: shows it on the page (RunProgressPanel) and on the taskbar entry; keeps the machine from suspending
// while the run is active (a logind lock, taken when the run starts and given up when it ends — after the
// last file, a stop, failures or crashed workers alike — or when the program ends); and, when the run
// ends while the main window is not the active window, announces its outcome with a desktop
// notification. A log that could not be written is reported in a message box.
//
// Interface thread only. The buses are the system bus (logind) and the session bus (notifications, taskbar),
// taken when the first run starts; where one is missing its part is left out.
class RunFeedback final : public QObject, public RunEvents {
    Q_OBJECT
  public:
    static constexpr const char* kInhibitReason = "Converting PDF files to HTML";

    // Shows the progress in `panel`; the notification is sent when the window of `widget` is not the
    // active window at the end of a run.
    RunFeedback(RunProgressPanel& panel, QWidget& widget);
    ~RunFeedback() override;

    // The buses to use instead of the system's own (tests: private buses). Between runs only.
    void useBuses(const QDBusConnection& systemBus, const QDBusConnection& sessionBus);

    // Whether the machine is being kept awake now (logind has granted the lock).
    bool isKeepingAwake() const;

    // Stop was pressed: the progress says the run is stopping and how to stop at once, until it has
    // ended.
    void stopRequested();
    // Stop Now was pressed: the progress says the run is stopping now.
    void stopNowRequested();
    // Puts away the line the last run left (the list it spoke of has changed).
    void clearSummary();

    // RunEvents.
    void runStarted(const std::vector<std::int64_t>& fileBytes) override;
    void fileStarted(int row, int file, const std::string& path) override;
    void pagesPlanned(int row, int pageCount, int pages) override;
    void pageFinished(int row) override;
    void fileFinished(int row, int result, const RunOutcome& outcome) override;
    // Warns (kLogNotWritten) in a message box owned by the page the run belongs to; opened without
    // waiting for it, so the run's end and its after-conversion action go on.
    void logNotWritten(const std::string& folder, const std::string& reason) override;
    // Leaves a line on how the run went where its progress showed (RunSummaryText) until the list
    // changes; announces the outcome unless the run was refused before its first file.
    void runEnded(const RunSummary& summary) override;

    static constexpr const char* kLogNotWritten = "The log of this run could not be written to the folder "
                                                  "\"%1\": %2.\nChoose a folder you may write to on the "
                                                  "Preferences page.";

    // The notification's summary and body for a run's outcome: "Conversion finished" (or "Conversion
    // stopped") and "2 succeeded, 1 failed.".
    static QString OutcomeSummary(bool stopped);
    static QString OutcomeBody(int succeeded, int failed);

  private:
    void connectBuses();
    void refresh();

    RunProgressPanel& panel_;
    QWidget& window_;
    RunProgress progress_;
    std::map<int, int> fileOfRow_; // the files started, by row: several are converted at once
    RunProgressPanel::Stopping stopping_ = RunProgressPanel::Stopping::No;
    QTimer clock_; // refreshes the time left while a run is active
    bool busesChosen_ = false;
    std::unique_ptr<SleepInhibitor> inhibitor_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<TaskbarProgress> taskbar_;
};
