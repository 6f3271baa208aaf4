#pragma once
// A read of many rows inside the engine's own loop: each row of a query is
// handed to a callback while the engine walks the table, as its own
// aggregates (a count, a sum) do, without a return to the caller and a
// step of the statement per row. For long reads taken whole (a report over
// a year of journal); the rows come in the order the engine reads them.
#include "ZYRSqlite.h"

#include <QByteArrayView>

#include <functional>

// The values of one row, valid during the callback only.
class TZYRSqlRowValues {
public:
    // aValues: the engine's values of the row.
    TZYRSqlRowValues(int aCount, void **aValues) : fCount(aCount), fValues(aValues) {}
    int Count() const { return fCount; }
    double Real(int aIndex) const;
    qint64 Int64(int aIndex) const;
    // The text as the engine holds it (UTF-8).
    QByteArrayView TextUtf8(int aIndex) const;

private:
    int fCount;
    void **fValues;
};

namespace ZYRSql {
// Runs "SELECT <aColumns> FROM <aFrom>" (aFrom may go on with WHERE; its
// parameters are bound by aBind) and calls aRow for every row. An exception
// of aRow ends the read and reaches the caller; so do the engine's errors.
void Scan(TZYRSqlConnection &aConnection, const QString &aColumns, const QString &aFrom,
          const std::function<void(TZYRSqlStatement &)> &aBind,
          const std::function<void(const TZYRSqlRowValues &)> &aRow);
} // namespace ZYRSql
