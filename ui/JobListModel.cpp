/*
 * Answers a view's queries straight from the job list and turns the list's notices into the
 * signals Qt's model protocol demands. No row data is cached, so data() and headerData() read
 * whatever the list holds at that moment. That makes the notices' order matter: each "about to"
 * call has to come before the list changes, and its partner after. Status and count changes leave
 * the rows in place and only ask for a repaint of what they touch.
 */
#include "JobListModel.h"

#include "ConversionRun.h"
#include "SkinArt.h"
#include "TextBytes.h"

#include <QColor>
#include <QIcon>

namespace {

// Serves cells and header alike, so a column's title lines up with its contents.
Qt::Alignment alignmentOf(int column) {
    return (column == JobListModel::Path ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
}

} // namespace

JobListModel::JobListModel(JobList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {
    list_.addListener(this);
}

// Uses the list one last time, which is why it has to outlive the model.
JobListModel::~JobListModel() {
    list_.removeListener(this);
}

// A valid parent is a cell, and cells of a table have no children; answering with the full count
// would make a tree view see rows nested inside rows.
int JobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.rowCount();
}

int JobListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    // Only the row is checked here; an unexpected column falls through to an empty answer or a
    // default alignment below.
    if (!index.isValid() || index.row() >= list_.rowCount()) return {};
    const JobEntry& job = list_.jobs()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Path:
            return fromBytes(job.path);
        case Size:
            return QStringLiteral("%1 KB").arg(job.sizeKb);
        case Status:
            return QString::fromStdString(job.status);
        default:
            return {};
        }
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        // The path in full, and how the last conversion went in the words of the log.
        if (index.column() == Path && role == Qt::ToolTipRole) return fromBytes(job.path);
        // Until there is an outcome the cell gives no tooltip or description.
        if (index.column() == Status && !job.outcome.empty()) return fromBytes(job.outcome);
        return {};
    case Qt::DecorationRole:
    case Qt::ForegroundRole:
        // A failed file stands out by a cross in a circle beside its status as well as by colour.
        if (index.column() != Status || job.status != RunText::kStatusFailed) return {};
        if (role == Qt::DecorationRole) return iconResource(Icon::Failed);
        return QColor(0xb3, 0x26, 0x1e);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(index.column()));
    default:
        return {};
    }
}

// The number in the path title comes from countShown(), not rowCount(), and is refreshed by
// countHeaderChanged().
QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignmentOf(section));
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case Path:
        return QStringLiteral("PDF Files (%1)").arg(list_.countShown());
    case Size:
        return QStringLiteral("Size");
    case Status:
        return QStringLiteral("Status");
    default:
        return {};
    }
}

Qt::ItemFlags JobListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void JobListModel::rowsAboutToBeInserted(int first, int last) {
    beginInsertRows(QModelIndex(), first, last);
}

void JobListModel::rowsInserted() {
    endInsertRows();
}

void JobListModel::rowsAboutToBeRemoved(int first, int last) {
    beginRemoveRows(QModelIndex(), first, last);
}

void JobListModel::rowsRemoved() {
    endRemoveRows();
}

// Moving row 1 to row 3 passes 4, the row it lands before; moving row 3 to row 1 passes 1. The two
// must differ, as beginMoveRows refuses a row's own place.
void JobListModel::rowAboutToMove(int from, int to) {
    // Qt names the place as the row before which the moved row goes, counted before the move.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
}

void JobListModel::rowMoved() {
    endMoveRows();
}

void JobListModel::aboutToReset() {
    beginResetModel();
}

void JobListModel::reset() {
    endResetModel();
}

// Names every role that data() derives from the status or outcome; a new one that depends on them
// belongs here too, or the view may keep showing the old value.
void JobListModel::statusChanged(int row) {
    const QModelIndex changed = index(row, Status);
    emit dataChanged(changed, changed,
                     {Qt::DisplayRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole, Qt::DecorationRole,
                      Qt::ForegroundRole});
}

void JobListModel::countHeaderChanged() {
    emit headerDataChanged(Qt::Horizontal, Path, Path);
}
