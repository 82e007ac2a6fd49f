/*
 * Shows the job list in a three-column tree view and turns mouse, key and drop input into signals.
 * Mouse, key and drop handlers ask ignoringInput() before acting, so while it holds the input is
 * swallowed and no signal goes out. Drag moves decide whether a drop is welcome and record that in
 * dropHighlighted_, which paintEvent reads to draw the tint and frame; leaving or dropping clears
 * it.
 */
#include "FileListView.h"

#include "JobListModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Rows a little taller than the text, as a report list draws them.
class RowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 4);
    }
};

} // namespace

FileListView::FileListView(QWidget* parent, JobList& jobs) : QTreeView(parent) {
    // The view takes ownership of neither a model nor a delegate, so both get this widget as
    // parent and are destroyed with it.
    setModel(new JobListModel(jobs, this));
    setItemDelegate(new RowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Holds because the delegate adds the same 4 pixels to each row; the view can then measure one
    // row instead of all, which matters in long lists.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideMiddle);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
    setColumnWidth(0, 230);
    setColumnWidth(1, 80);
    setColumnWidth(2, 100);
    // Drops are the list's own: it shows whether it takes one, and hands it to the page.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

// Row numbers in ascending order, empty when nothing is selected. The selection model promises no
// order: picking row 4 and then row 1 still gives {1, 4}.
std::vector<int> FileListView::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    if (ignoringInput()) return event->accept();
    QTreeView::mousePressEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (ignoringInput()) return event->accept();
    QTreeView::mouseDoubleClickEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    if (ignoringInput()) return event->accept();
    QTreeView::mouseReleaseEvent(event);
    // Emitted after the base class has handled the release, so a receiver finds the selection
    // already updated. A double-click ends in two releases and so emits leftClicked twice.
    if (event->button() == Qt::LeftButton) emit leftClicked();
    if (event->button() == Qt::RightButton) emit rightClicked();
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    // Up and Down are swallowed even when input is welcome, and keyDown is not emitted for them.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || ignoringInput()) return event->accept();
    emit keyDown(event->key(), event->modifiers());
    // Ctrl+A is announced through keyDown but kept from QTreeView, whose own select-all would
    // otherwise run as well.
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) return event->accept();
    QTreeView::keyPressEvent(event);
}

// One local .pdf name is enough, in any letter case; dropped then passes on all the URLs, so the
// receiver must sort out the rest.
bool FileListView::carriesPdf(const QMimeData& data) {
    if (!data.hasUrls()) return false;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event); // the same answer on entering as on every move over the list
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    const bool welcome = !ignoringInput() && carriesPdf(*event->mimeData());
    setDropHighlighted(welcome);
    if (welcome)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropHighlighted(false);
    event->accept();
}

void FileListView::dropEvent(QDropEvent* event) {
    setDropHighlighted(false);
    if (ignoringInput() || !carriesPdf(*event->mimeData())) return event->ignore();
    event->acceptProposedAction();
    emit dropped(event->mimeData()->urls());
}

void FileListView::setDropHighlighted(bool highlighted) {
    // Drag moves arrive in quick succession; only a change of state is worth a repaint.
    if (dropHighlighted_ == highlighted) return;
    dropHighlighted_ = highlighted;
    viewport()->update();
}

void FileListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!dropHighlighted_) return;
    // A tint over the rows and a frame two pixels wide inside the list's edge, in the highlight colour.
    QPainter painter(viewport());
    // The Active group keeps the colour vivid when the window has no focus, as is usual while
    // dragging from another program.
    QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    QColor tint = accent;
    tint.setAlpha(40);
    painter.fillRect(viewport()->rect(), tint);
    const QRect area = viewport()->rect();
    constexpr int kFrame = 2;
    painter.fillRect(QRect(area.left(), area.top(), area.width(), kFrame), accent);
    // QRect::bottom() is the last row inside the rectangle: with top 0 and height 100 it is 99, so
    // the strip starts at 98 and covers 98 and 99.
    painter.fillRect(QRect(area.left(), area.bottom() - kFrame + 1, area.width(), kFrame), accent);
    painter.fillRect(QRect(area.left(), area.top(), kFrame, area.height()), accent);
    painter.fillRect(QRect(area.right() - kFrame + 1, area.top(), kFrame, area.height()), accent);
}
