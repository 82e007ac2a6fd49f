#pragma once

#include "RunProgress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The run's progress on the file list page, in the free space of its right column above Convert:
// "File i of n", "Page p of m", a bar for the whole run and the time left once it can be told (or,
// once Stop is pressed, that the run is stopping and how to stop it at once), and how many files handed
// to the program wait for its end. When the run has ended the same place holds a line on how it went
// until that is cleared; hidden otherwise.
class RunProgressPanel final : public QWidget {
    Q_OBJECT
  public:
    explicit RunProgressPanel(QWidget* page);

    static constexpr const char* kStopping =
        "Stopping after the current files... Stop Now ends them at once.";
    static constexpr const char* kStoppingNow = "Stopping now...";

    // Whether the run is stopping: not, after the files being converted (Stop), or at once (Stop Now).
    enum class Stopping { No, AfterCurrentFiles, Now };

    // Shows the figures of `progress` at `now`; while stopping, kStopping or kStoppingNow instead of
    // the time left.
    void showProgress(const RunProgress& progress, RunProgress::Clock::time_point now, Stopping stopping);
    // Shows `summary` instead of the progress.
    void showSummary(const QString& summary);
    // Hides the summary, if it is shown.
    void clearSummary();
    // The summary shown; empty when none is.
    QString shownSummary() const;
    // Under the progress: that `count` files handed to the program wait for the run's end; nothing
    // for 0.
    void showWaitingFiles(int count);

  private:
    QLabel* summaryLabel_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* timeLeftLabel_ = nullptr;
    QLabel* waitingLabel_ = nullptr;
};
