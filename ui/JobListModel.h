#pragma once

#include "JobList.h"

#include <QAbstractTableModel>

// The job list as the file list page's view reads it: three columns per row — the path, its size and
// its status — read from the job list itself, which stays the only copy of the rows, with the header
// "PDF Files (n)" of the path column. It hears every change of the list and tells the view. Paths show
// whole, with the full path as a tooltip. Interface thread only.
class JobListModel final : public QAbstractTableModel, private JobListListener {
    Q_OBJECT
  public:
    enum Column { Path = 0, Size = 1, Status = 2, ColumnCount = 3 };

    // Shows `list`, which must outlive the model.
    JobListModel(JobList& list, QObject* parent);
    ~JobListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted() override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved() override;
    void rowAboutToMove(int from, int to) override;
    void rowMoved() override;
    void aboutToReset() override;
    void reset() override;
    void statusChanged(int row) override;
    void countHeaderChanged() override;

    JobList& list_;
};
