#pragma once
// The rows of a report-style list view, kept apart from any widget: each row
// has a caption (column 0), an image index (negative: no image) and the texts
// of columns 1 onwards. A QTreeView or QTableView shows it as it is: column
// c of a row is its caption for c = 0 and sub-item c - 1 otherwise (empty
// when the row has fewer); Qt::UserRole of column 0 gives the image index.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

struct TZYRListRow {
    QString Caption;
    qint32 ImageIndex = -1;
    QStringList SubItems;
    // The object the row stands for (not owned); null for none.
    void *Data = nullptr;
    bool operator==(const TZYRListRow &) const = default;
};

class TZYRListViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TZYRListViewModel(QObject *aOwner = nullptr);

    // Column headers; their number is the list's number of columns (at
    // least 1, and at least enough for the widest row when none are set).
    QStringList Columns() const { return fColumns; }
    void SetColumns(const QStringList &Value);
    int ColumnCount() const;

    int Count() const { return int(fRows.size()); }
    const TZYRListRow &Row(int Index) const { return fRows.at(Index); }
    const QList<TZYRListRow> &Rows() const { return fRows; }
    void SetRows(const QList<TZYRListRow> &Value);
    int AddRow(const TZYRListRow &Row);
    // Replace or delete the row at Index; an index outside the list raises
    // EZYRException "List index out of bounds (<index>)".
    void SetRow(int Index, const TZYRListRow &Row);
    void DeleteRow(int Index);
    void Clear();

    // A number free for the list's user.
    qint32 Tag() const { return fTag; }
    void SetTag(qint32 Value) { fTag = Value; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList fColumns;
    QList<TZYRListRow> fRows;
    qint32 fTag = 0;

    void CheckIndex(int Index) const;
};
