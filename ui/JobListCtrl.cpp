/*
 * Shows the job list as a report with fixed column widths and turns mouse and key events into
 * signals. While ignoringInput() answers true, the handlers accept the event and stop, so neither
 * the selection changes nor a signal goes out.
 */
#include "JobListCtrl.h"

#include "JobListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Rows a little taller than the text, as a report list draws them.
class RowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Adds 4 pixels to the height and none to the width: a row of 18 becomes 22.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 4);
    }
};

} // namespace

JobListCtrl::JobListCtrl(QWidget* parent, JobList& jobs) : QTreeView(parent) {
    setModel(new JobListModel(jobs, this));
    setItemDelegate(new RowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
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
}

std::vector<int> JobListCtrl::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no row order; rows 5 and 2 come back as 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void JobListCtrl::mousePressEvent(QMouseEvent* event) {
    // Accepted, so that the click does not pass on to the parent widget.
    if (ignoringInput()) return event->accept();
    QTreeView::mousePressEvent(event);
}

void JobListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (ignoringInput()) return event->accept();
    QTreeView::mouseDoubleClickEvent(event);
}

void JobListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (ignoringInput()) return event->accept();
    // The base class goes first, so that a slot reading selectedRows sees the selection after the
    // click. A double click ends in two releases and so emits twice.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit leftClicked();
    if (event->button() == Qt::RightButton) emit rightClicked();
}

void JobListCtrl::keyPressEvent(QKeyEvent* event) {
    // Up and Down stop here, before keyDown, so the page does not hear of them either.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || ignoringInput()) return event->accept();
    emit keyDown(event->key(), event->modifiers());
    // Stops after the signal, because the base class would select all rows itself.
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) return event->accept();
    QTreeView::keyPressEvent(event);
}
