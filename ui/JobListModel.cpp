#include "JobListModel.h"

#include <QFile>

namespace {

Qt::Alignment alignmentOf(int column) {
    return (column == JobColumn::Path ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
}

} // namespace

JobListModel::JobListModel(QObject* parent) : QAbstractTableModel(parent), pathHeader_("PDF Files (0)") {}

void JobListModel::insertRowCells(int row, const RowCells& cells) {
    beginInsertRows(QModelIndex(), row, row);
    rows_.insert(rows_.begin() + row, cells);
    endInsertRows();
}

void JobListModel::removeRowAt(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void JobListModel::removeAll() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

const std::string& JobListModel::cell(int row, int column) const {
    return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

void JobListModel::setCell(int row, int column, const std::string& text) {
    rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void JobListModel::setPathHeader(const QString& text) {
    if (text == pathHeader_) return;
    pathHeader_ = text;
    emit headerDataChanged(Qt::Horizontal, JobColumn::Path, JobColumn::Path);
}

int JobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows();
}

int JobListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : JobColumn::Count;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QFile::decodeName(QByteArray::fromStdString(cell(index.row(), index.column())));
    case Qt::ToolTipRole:
        if (index.column() == JobColumn::Path)
            return QFile::decodeName(QByteArray::fromStdString(cell(index.row(), index.column())));
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(index.column()));
    default:
        return {};
    }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignmentOf(section));
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case JobColumn::Path:
        return pathHeader_;
    case JobColumn::Size:
        return QStringLiteral("Size");
    case JobColumn::Status:
        return QStringLiteral("Status");
    default:
        return {};
    }
}

Qt::ItemFlags JobListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
