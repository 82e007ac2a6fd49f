#pragma once

#include "RunProgress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The run's progress on the file list page, in the free space of its right column above Convert:
// "File i of n", "Page p of m", a bar for the whole run and the time left once it can be told.
// Hidden while no run is active.
class RunProgressPanel final : public QWidget {
    Q_OBJECT
  public:
    explicit RunProgressPanel(QWidget* page);

    // Shows the figures of `progress` at `now`.
    void showProgress(const RunProgress& progress, RunProgress::Clock::time_point now);

  private:
    QLabel* fileLabel_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* timeLeftLabel_ = nullptr;
};
