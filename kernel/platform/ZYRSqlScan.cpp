/*
 * Runs a SELECT and hands its rows to a callback from inside SQLite, by wrapping the column list
 * in a temporary aggregate function. StepRow gets each row's values and finds the callback through
 * a TScan that lives as long as the read. An exception from the callback is parked there, fails
 * the statement, and is thrown again once statement and function are gone.
 */
#include "ZYRSqlScan.h"

#ifdef ZYR_PLAIN_SQLITE
#include <sqlite3.h>
#else
#include <sqlcipher/sqlite3.h>
#endif

#include <exception>

namespace {

sqlite3_value *Value(void **aValues, int aIndex) { return static_cast<sqlite3_value *>(aValues[aIndex]); }

// The aggregate function that receives the rows; registered only for the
// time of one read, with that read as its data.
constexpr const char *c_Function = "zyr_scan_rows";

struct TScan {
    const std::function<void(const TZYRSqlRowValues &)> *Row = nullptr;
    std::exception_ptr Error;
};

void StepRow(sqlite3_context *aContext, int aCount, sqlite3_value **aValues) {
    auto *scan = static_cast<TScan *>(sqlite3_user_data(aContext));
    // After the callback has thrown, it gets no further rows.
    if (scan->Error)
        return;
    // A C++ exception must not unwind through SQLite's C frames, so it stops here.
    try {
        (*scan->Row)(TZYRSqlRowValues(aCount, reinterpret_cast<void **>(aValues)));
    } catch (...) {
        scan->Error = std::current_exception();
        sqlite3_result_error(aContext, "read stopped", -1);
    }
}

// Also runs when no row matched; the rows were delivered in StepRow, so the result is just NULL.
void Final(sqlite3_context *aContext) { sqlite3_result_null(aContext); }

// Registers the function for one read, and takes it away again.
class TRegistration {
public:
    TRegistration(TZYRSqlConnection &aConnection, TScan &aScan) : fConnection(aConnection) {
        aConnection.Check(sqlite3_create_function_v2(aConnection.Handle(), c_Function, -1, SQLITE_UTF8, &aScan,
                                                     nullptr, StepRow, Final, nullptr));
    }
    ~TRegistration() {
        if (fConnection.Handle())
            sqlite3_create_function_v2(fConnection.Handle(), c_Function, -1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    }

private:
    TZYRSqlConnection &fConnection;
};

} // namespace

double TZYRSqlRowValues::Real(int aIndex) const {
    return aIndex >= 0 && aIndex < fCount ? sqlite3_value_double(Value(fValues, aIndex)) : 0.0;
}

qint64 TZYRSqlRowValues::Int64(int aIndex) const {
    return aIndex >= 0 && aIndex < fCount ? sqlite3_value_int64(Value(fValues, aIndex)) : 0;
}

QByteArrayView TZYRSqlRowValues::TextUtf8(int aIndex) const {
    if (aIndex < 0 || aIndex >= fCount)
        return QByteArrayView();
    // Text comes before the byte count because it may convert the value to UTF-8. The view borrows
    // SQLite's memory, so a callback must copy what it keeps.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(Value(fValues, aIndex)));
    if (!text)
        return QByteArrayView();
    return QByteArrayView(text, sqlite3_value_bytes(Value(fValues, aIndex)));
}

void ZYRSql::Scan(TZYRSqlConnection &aConnection, const QString &aColumns, const QString &aFrom,
                  const std::function<void(TZYRSqlStatement &)> &aBind,
                  const std::function<void(const TZYRSqlRowValues &)> &aRow) {
    TScan scan;
    scan.Row = &aRow;
    {
        TRegistration registration(aConnection, scan);
        {
            // Columns "a, b" from "t" give SELECT zyr_scan_rows(a, b) FROM t, with a at index 0.
            TZYRSqlStatement st(aConnection, QStringLiteral("SELECT %1(%2) FROM %3")
                                                 .arg(QLatin1String(c_Function), aColumns, aFrom));
            if (aBind)
                aBind(st);
            try {
                while (st.Next()) {
                }
            } catch (...) {
                // With a parked error, this exception is dropped in favour of the callback's own.
                if (!scan.Error)
                    throw;
            }
        } // the statement is done with before the function goes
    }
    if (scan.Error)
        std::rethrow_exception(scan.Error);
}
