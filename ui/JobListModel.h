#pragma once

#include "JobListView.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

// The rows of the file list page's list: three cells per row (path, size, status) held as the job
// list gives them (file names as the file system's bytes), and the header text of the path column.
// Paths show whole, with the full path as a tooltip. Interface thread only.
class JobListModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit JobListModel(QObject* parent = nullptr);

    int rows() const { return static_cast<int>(rows_.size()); }
    void insertRowCells(int row, const RowCells& cells);
    void removeRowAt(int row);
    void removeAll();
    const std::string& cell(int row, int column) const;
    void setCell(int row, int column, const std::string& text);
    void setPathHeader(const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    std::vector<RowCells> rows_;
    QString pathHeader_;
};
