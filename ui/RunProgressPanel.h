#pragma once

#include "RunProgress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The run's progress on the file list page, in the free space of its right column above Convert:
// "File i of n", "Page p of m", a bar for the whole run and the time left once it can be told (or,
// once Stop is pressed, that the run is stopping and how to stop it at once), and under it how many
// files handed to the program wait for its end; each line as tall as its wrapped text, one under the
// other. When the run has ended the same place holds a line on how it went until that is cleared:
// its words wrap, and the output folder it names takes one line, shortened in the middle to the
// column's width, with the whole summary in the tooltip; hidden otherwise.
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
    // Shows `summary` instead of the progress; `folder`, when not empty, is the output folder with
    // which the summary ends, shown on a line of its own.
    void showSummary(const QString& summary, const QString& folder = {});
    // Hides the summary, if it is shown.
    void clearSummary();
    // The summary shown, whole; empty when none is.
    QString shownSummary() const;
    // The line that shows the summary's output folder, as wide as the column allows; empty when the
    // summary names none.
    QString shownSummaryFolder() const;
    // Under the progress: that `count` files handed to the program wait for the run's end; nothing
    // for 0.
    void showWaitingFiles(int count);

  private:
    // Places the lines under the bar one under the other, each as tall as its text.
    void layOutLines();

    class SummaryLabel;
    SummaryLabel* summaryLabel_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* timeLeftLabel_ = nullptr;
    QLabel* waitingLabel_ = nullptr;
};
