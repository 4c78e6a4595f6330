#pragma once
// A grid's view of a query: chosen fields as titled columns, and the fetched
// rows sorted by one field, kept across re-fills of the query.

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

class KfvQueryModel;

struct TKfvGridColumn {
  QString Field;  // empty: a column without a field
  QString Title;
};

class KfvGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  KfvGridModel(KfvQueryModel *source, QVector<TKfvGridColumn> columns, QObject *parent = nullptr);

  KfvQueryModel *Source() const { return FSource; }
  QString Field(int column) const;
  // The query row shown at grid row `row`; -1 outside the grid.
  int SourceRow(int row) const;
  QVariant FieldByName(int row, const QString &field) const;

  // Sorts the fetched rows by a field (numbers as numbers, text without regard
  // to case; equal values keep the query's order). An empty field: the query's order.
  void SortByField(const QString &field, bool ascending);
  QString SortField() const { return FSortField; }
  bool SortAscending() const { return FSortAscending; }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void Reorder();

  QPointer<KfvQueryModel> FSource;
  QVector<TKfvGridColumn> FColumns;
  QVector<int> FOrder;
  QString FSortField;
  bool FSortAscending = true;
};
