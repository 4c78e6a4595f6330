/*
 * Shows a library row set as a Qt table model: SetSQL stores the statement and parameters, Open
 * runs them through a TWVQuery on the set connection, and Close empties the rows. Each swap of
 * FRows happens inside a model reset, so views drop their cached rows and counts, while data and
 * headerData only read FRows.
 */
#include "app/kfv_query_model.h"

void KfvQueryModel::Close() {
  beginResetModel();
  FRows = TWVRowSet();
  FActive = false;
  endResetModel();
}

void KfvQueryModel::SetSQL(const QString &sql, const QVariantList &params) {
  FSQL = sql;
  FParams = params;
}

// The query runs before the reset begins, so an error it raises leaves the old rows, FActive and
// the attached views as they were.
void KfvQueryModel::Open() {
  TWVQuery q(FConnection);
  q.SetSQL(FSQL, FParams);
  TWVRowSet rows = q.Open();
  beginResetModel();
  FRows = std::move(rows);
  FActive = true;
  endResetModel();
}

int KfvQueryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FRows.Rows.size()); }

int KfvQueryModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(FRows.Columns.size());
}

QVariant KfvQueryModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= FRows.Rows.size() || index.column() >= FRows.Columns.size()) return QVariant();
  if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
  return FRows.Rows[index.row()][index.column()];
}

QVariant KfvQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= FRows.Columns.size())
    return QAbstractTableModel::headerData(section, orientation, role);
  return FRows.Columns[section];
}
