/*
 * Holds a table of rows in memory and reports changes to the attached Qt views. The writing
 * methods wrap each change of the lists in Qt's begin and end calls, so views can drop or shift
 * their indexes in step; the overrides at the end answer views from the same lists. The column
 * count is worked out on request, so adding or replacing a row may alter it, and a model reset
 * then tells the views.
 */
#include "ZYRListViewModel.h"
#include "ZYRException.h"

TZYRListViewModel::TZYRListViewModel(QObject *aOwner) : QAbstractTableModel(aOwner) {}

void TZYRListViewModel::SetColumns(const QStringList &Value) {
    beginResetModel();
    fColumns = Value;
    endResetModel();
}

int TZYRListViewModel::ColumnCount() const {
    if (!fColumns.isEmpty())
        return int(fColumns.size());
    // Without headers the widest row decides: rows with 0, 3 and 1 sub-items give 3 + 1 = 4
    // columns, the extra one being the caption. An empty list gives 1.
    qsizetype widest = 0;
    for (const TZYRListRow &r : fRows)
        widest = qMax(widest, r.SubItems.size());
    return int(widest) + 1;
}

void TZYRListViewModel::SetRows(const QList<TZYRListRow> &Value) {
    beginResetModel();
    fRows = Value;
    endResetModel();
}

int TZYRListViewModel::AddRow(const TZYRListRow &Row) {
    const int wasColumns = ColumnCount();
    beginInsertRows(QModelIndex(), Count(), Count());
    fRows.append(Row);
    endInsertRows();
    // A row insertion says nothing about columns, so views need a reset to see a wider table.
    if (ColumnCount() != wasColumns) {
        beginResetModel();
        endResetModel();
    }
    return Count() - 1;
}

void TZYRListViewModel::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EZYRException(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TZYRListViewModel::SetRow(int Index, const TZYRListRow &Row) {
    CheckIndex(Index);
    if (fColumns.isEmpty()) { // the row may change the number of columns
        beginResetModel();
        fRows[Index] = Row;
        endResetModel();
        return;
    }
    fRows[Index] = Row;
    Q_EMIT dataChanged(index(Index, 0), index(Index, ColumnCount() - 1));
}

void TZYRListViewModel::DeleteRow(int Index) {
    CheckIndex(Index);
    beginRemoveRows(QModelIndex(), Index, Index);
    fRows.removeAt(Index);
    endRemoveRows();
}

void TZYRListViewModel::Clear() {
    beginResetModel();
    fRows.clear();
    endResetModel();
}

int TZYRListViewModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Count();
}

int TZYRListViewModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant TZYRListViewModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return QVariant();
    const TZYRListRow &r = fRows.at(index.row());
    // value() yields an empty string past the end, so short rows need no padding.
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? r.Caption : r.SubItems.value(index.column() - 1);
    if (role == Qt::UserRole && index.column() == 0)
        return r.ImageIndex;
    return QVariant();
}

QVariant TZYRListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < fColumns.size())
        return fColumns.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
