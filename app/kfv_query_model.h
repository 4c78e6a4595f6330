#pragma once
// The rows of one library statement, as the window's grids show them.

#include "VorlShareLib/LibUtils/vorl_lib_sql.h"

#include <QAbstractTableModel>

class KfvQueryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit KfvQueryModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

  void SetConnection(TWVConnection *connection) { FConnection = connection; }
  TWVConnection *Connection() const { return FConnection; }
  void Close();
  void SetSQL(const QString &sql, const QVariantList &params = {});
  QString SQL() const { return FSQL; }
  // Runs the statement and shows its rows; raises the statement's error.
  void Open();
  // Runs the same statement again.
  void Refresh() { Open(); }
  bool Active() const { return FActive; }

  int RecordCount() const { return int(FRows.Rows.size()); }
  // The first column of that name; the left table's wins in a join.
  QVariant FieldByName(int row, const QString &name) const { return FRows.Value(row, name); }
  const TWVRowSet &Rows() const { return FRows; }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  TWVConnection *FConnection = nullptr;
  QString FSQL;
  QVariantList FParams;
  TWVRowSet FRows;
  bool FActive = false;
};
