#pragma once

#include <QTreeView>

#include <functional>
#include <vector>

class JobList;
class JobListModel;

// The file list page's list: a report of the job list's rows (JobListModel) in three columns ("PDF Files (n)"
// 230 pixels wide, "Size" 80 and "Status" 100, centred), whole rows selected, several at a time, no sorting.
// It tells the page of a left or right click (after the click has changed the selection) and of a key before
// handling it. The arrow keys Up and Down never move its selection. While `ignoreInput` says so (a run is in
// progress) it takes no clicks and no keys at all.
class JobListCtrl final : public QTreeView {
    Q_OBJECT
  public:
    // Shows `jobs`, which must outlive the list.
    JobListCtrl(QWidget* parent, JobList& jobs);

    void setIgnoreInput(std::function<bool()> ignoreInput) { ignoreInput_ = std::move(ignoreInput); }
    // The rows selected now, ascending.
    std::vector<int> selectedRows() const;

  signals:
    void leftClicked();
    void rightClicked();
    // Before the list handles the key. Ctrl+A is left to the page: the list does not select by itself.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool ignoringInput() const { return ignoreInput_ && ignoreInput_(); }

    std::function<bool()> ignoreInput_;
};
