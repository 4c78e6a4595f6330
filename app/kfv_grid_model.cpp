/*
 * KfvGridModel shows a KfvQueryModel's fetched rows as a flat table whose columns come from the
 * TKfvGridColumn list. FOrder maps each grid row to a source row. Reorder rebuilds it when the
 * model is built, on each source reset (between the begin and end reset it forwards from the
 * source) and on SortByField. Cells and tooltips are read from the source through that mapping, by
 * the column's field.
 */
#include "app/kfv_grid_model.h"

#include "app/kfv_query_model.h"

#include <algorithm>

namespace {

// Only these types compare as numbers; a text such as "10" compares as text and sorts before "9".
bool IsNumber(const QVariant &v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return true;
    default: return false;
  }
}

// Negative, zero or positive as a sorts before, with or after b; empty values first.
int Compare(const QVariant &a, const QVariant &b) {
  const bool aNull = a.isNull(), bNull = b.isNull();
  // bNull minus aNull: a null a against a filled b gives 0 - 1 = -1, so empty values sort first;
  // two nulls are equal.
  if (aNull || bNull) return int(bNull) - int(aNull);
  if (IsNumber(a) && IsNumber(b)) {
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Mixed number and text, or two non-numbers, compare as text without regard to case.
  return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

}  // namespace

KfvGridModel::KfvGridModel(KfvQueryModel *source, QVector<TKfvGridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), FSource(source), FColumns(std::move(columns)) {
  connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  // Reorder runs before endResetModel so that FOrder matches the source's new record count when
  // views ask for rows again.
  connect(source, &QAbstractItemModel::modelReset, this, [this] {
    Reorder();
    endResetModel();
  });
  Reorder();
}

QString KfvGridModel::Field(int column) const {
  return column >= 0 && column < FColumns.size() ? FColumns[column].Field : QString();
}

int KfvGridModel::SourceRow(int row) const { return row >= 0 && row < FOrder.size() ? FOrder[row] : -1; }

QVariant KfvGridModel::FieldByName(int row, const QString &field) const {
  const int source = SourceRow(row);
  if (source < 0 || !FSource) return {};
  return FSource->FieldByName(source, field);
}

void KfvGridModel::SortByField(const QString &field, bool ascending) {
  beginResetModel();
  FSortField = field;
  FSortAscending = ascending;
  Reorder();
  endResetModel();
}

void KfvGridModel::Reorder() {
  const int n = FSource ? FSource->RecordCount() : 0;
  FOrder.resize(n);
  for (int i = 0; i < n; ++i) FOrder[i] = i;
  // Without a sort field, or with fewer than two rows, the identity order is the query's order.
  if (FSortField.isEmpty() || n < 2) return;
  // Each source row's key is read once, indexed by source row, instead of twice per comparison.
  QVector<QVariant> keys(n);
  for (int i = 0; i < n; ++i) keys[i] = FSource->FieldByName(i, FSortField);
  // Descending flips the comparison rather than reversing the result, so equal keys keep the
  // query's order in both directions.
  std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
    const int c = Compare(keys[a], keys[b]);
    return FSortAscending ? c < 0 : c > 0;
  });
}

int KfvGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FOrder.size()); }

int KfvGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FColumns.size()); }

QVariant KfvGridModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const QString field = Field(index.column());
  if (field.isEmpty()) return {};
  return FieldByName(index.row(), field);
}

QVariant KfvGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FColumns.size())
    return FColumns[section].Title;
  return QAbstractTableModel::headerData(section, orientation, role);
}
