#pragma once

#include <QList>
#include <QTreeView>
#include <QUrl>

#include <functional>
#include <vector>

class JobList;
class JobListModel;
class QMimeData;

// The file list page's list: a report of the job list's rows (JobListModel) in three columns ("PDF Files (n)"
// 230 pixels wide, "Size" 80 and "Status" 100, centred), whole rows selected, several at a time, no sorting.
// It tells the page of a left or right click (after the click has changed the selection) and of a key before
// handling it. The arrow keys Up and Down never move its selection. A drag that carries a PDF file is
// welcome: the list shows it with a frame in the highlight colour and a tint until the drag leaves or
// drops, and tells the page of the drop; a drag without a PDF is refused. While `ignoreInput` says so (a
// run is in progress) it takes no clicks, no keys and no drops at all.
class FileListView final : public QTreeView {
    Q_OBJECT
  public:
    // Shows `jobs`, which must outlive the list.
    FileListView(QWidget* parent, JobList& jobs);

    void setIgnoreInput(std::function<bool()> ignoreInput) { ignoreInput_ = std::move(ignoreInput); }
    // The rows selected now, ascending.
    std::vector<int> selectedRows() const;
    // Whether a welcome drag is over the list now.
    bool isDropHighlighted() const { return dropHighlighted_; }
    // Whether a drag of `data` carries at least one PDF file (a local file whose name ends in ".pdf",
    // in any letter case), which is what a drop adds; folders and other files are not added.
    static bool carriesPdf(const QMimeData& data);

  signals:
    void leftClicked();
    void rightClicked();
    // Before the list handles the key. Ctrl+A is left to the page: the list does not select by itself.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    // A welcome drag was dropped on the list with `urls`.
    void dropped(const QList<QUrl>& urls);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool ignoringInput() const { return ignoreInput_ && ignoreInput_(); }

    void setDropHighlighted(bool highlighted);

    std::function<bool()> ignoreInput_;
    bool dropHighlighted_ = false;
};
