#pragma once
// A thin layer of our own over the C interface of the database engine
// (SQLCipher, or plain SQLite when the build asks for it): a connection that
// opens a password-protected file, prepared statements with named
// parameters, and a transaction guard. Nothing above this unit includes the
// engine's header, so the engine stays swappable.
//
// Conventions of the stored data, shared by every writer and reader:
// - date/time values are REAL days since 30 December 1899 (0 = no date);
// - booleans are the integers 0 and 1, tested as "<> 0";
// - a text value is never NULL: a null QString is bound as the empty text;
// - NOCASE, on every connection, ignores letter case for the letters of
//   ASCII, Latin-1 and Latin Extended-A ("Élodie" = "élodie"), accents
//   still counting; indices of NOCASE columns keep serving the lookups.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "ZYRException.h"

struct sqlite3;
struct sqlite3_stmt;

// An error reported by the database engine; the message is the engine's own.
class EZYRSqlError : public EZYRException {
public:
    EZYRSqlError(const QString &aMessage, int aCode) : EZYRException(aMessage), fCode(aCode) {}
    // The engine's result code (primary code in the low byte).
    int Code() const noexcept { return fCode; }

private:
    int fCode;
};

class TZYRSqlStatement;

class TZYRSqlConnection : public QObject {
public:
    explicit TZYRSqlConnection(QObject *aOwner = nullptr);
    ~TZYRSqlConnection() override;
    TZYRSqlConnection(const TZYRSqlConnection &) = delete;
    TZYRSqlConnection &operator=(const TZYRSqlConnection &) = delete;

    // True when the build encrypts database files (SQLCipher).
    static bool Encrypting();

    // Opens the file with the password; closes a connection that is open
    // first. An existing file must exist unless aCreate is set. The password
    // is checked by reading the file: a wrong password, a file that is not a
    // database or a missing file raise EZYRSqlError and leave the connection
    // closed. An empty password is refused (the engine would treat the file
    // as clear text).
    void Open(const QString &aFileName, const QString &aPassword, bool aCreate = false);
    // Opens a file that came from outside (a copy to restore) to be checked,
    // not used: its triggers never fire, nothing is written to it (the
    // journal mode stays as it is), and statements may only read. The
    // engine's schema is read as for Open, with the same errors.
    void OpenUntrusted(const QString &aFileName, const QString &aPassword);
    void Close();
    bool Connected() const { return fDb != nullptr; }
    QString FileName() const { return fFileName; }

    // Makes NOCASE ignore the case of ASCII letters only, as the engine's
    // own does: the order files of the first schema version were indexed
    // in, for reading such a file before its indices are rebuilt.
    void UseAsciiNoCase();

    // Runs one statement that returns no rows; the number of rows it changed.
    // A change made through a view (by its INSTEAD OF trigger) counts the
    // rows the trigger changed.
    quint32 Execute(const QString &aSql);
    // Runs several statements separated by ';' (a script without parameters).
    void ExecuteScript(const QString &aSql);
    TZYRSqlStatement Prepare(const QString &aSql);

    qint64 LastInsertRowId() const;
    bool InTransaction() const;
    int UserVersion();

    // Writes a compacted copy of the whole database into aFileName (which
    // must not exist yet), protected by aPassword, keeping the schema,
    // every row, the auto-number counters and the user version.
    void ExportTo(const QString &aFileName, const QString &aPassword);

    sqlite3 *Handle() const { return fDb; }

    // Tables whose rows a reader keeps in memory between statements. Names
    // compare without regard to letter case.
    void WatchTable(const QString &aTable);
    // What a reader keeps stays true while this value is the same; it takes
    // a value no connection of the program had before at:
    // - every commit to the file by another connection, of this program or
    //   of another process (the engine's data version, one cheap pragma);
    // - every statement of this connection that may change a watched table,
    //   whatever it does (rows written, by its text or by a trigger, every
    //   row deleted at once; a table dropped, renamed or created: any change
    //   of the schema counts), once it ran;
    // - a rolled back transaction that changed a watched table;
    // - an open and a close.
    // Statements are never changed by the watch: each does what its text says.
    quint64 ChangeStamp();
    // The same for the commits of other connections alone (and an open and a
    // close): what this connection itself writes leaves it as it is. For a
    // reader that follows its own writes but must see anyone else's.
    quint64 OutsideStamp();
    // True while the open transaction has changed a watched table: what it
    // reads may still be rolled back (a savepoint's rollback is not told),
    // so a reader does not keep it. Cleared once no transaction is open any
    // more (the commit done, or rolled back), never by a COMMIT that failed.
    bool WatchedChangePending() const { return fWatchedPending && InTransaction(); }

    // Raises EZYRSqlError with the connection's last error when aRc is an
    // error code.
    void Check(int aRc) const;

private:
    friend class TZYRSqlStatement;
    // A statement done with, kept prepared (reset, no bindings) for the
    // next statement of the same text, with its column names.
    struct TZYRIdleStatement {
        sqlite3_stmt *Stmt = nullptr;
        QHash<QString, int> Columns;
        bool WritesWatched = false;
    };
    // The statements kept at most; the system runs a few dozen texts.
    static constexpr int c_IdleStatements = 64;
    void FinalizeIdle();
    sqlite3 *OpenHandle(const QString &aFileName, const QString &aPassword, int aFlags, bool aUntrusted);
    void Opened(sqlite3 *aDb, const QString &aFileName, bool aUntrusted);
    bool Watched(const char *aTable) const;
    static quint64 NewStamp();
    // Reads the engine's data version: a commit of another connection since
    // the last reading gives both stamps a new value.
    void ReadOutsideChanges();
    // After statements ran: aWatched when one of them may have changed a
    // watched table; the pending flag follows the transaction's state.
    void StatementsRan(bool aWatched);
    static void OnRollback(void *aConnection);
    static int Authorize(void *aConnection, int aAction, const char *a1, const char *a2, const char *a3,
                         const char *a4);

    sqlite3 *fDb = nullptr;
    bool fUntrusted = false;
    std::vector<QByteArray> fWatched;
    quint64 fWatchStamp = 0;
    quint64 fOutsideStamp = 0;
    // The engine's data version as last read (-1: not read since the open).
    qint64 fDataVersion = -1;
    bool fWatchedPending = false;
    // Set by the authorizer when a statement being prepared may change a
    // watched table or changes the schema.
    bool fWatchedWriteSeen = false;
    QString fFileName;
    QHash<QString, TZYRIdleStatement> fIdle;
};

// A prepared statement. Parameters are named ":name" in the text and bound
// by that name; columns of the current row are read by name (letter case
// ignored) or by index. A statement done with goes back to its connection,
// which hands it, prepared already, to the next statement of the same text.
class TZYRSqlStatement {
public:
    TZYRSqlStatement(TZYRSqlConnection &aConnection, const QString &aSql);
    ~TZYRSqlStatement();
    TZYRSqlStatement(TZYRSqlStatement &&aOther) noexcept;
    TZYRSqlStatement &operator=(TZYRSqlStatement &&) = delete;
    TZYRSqlStatement(const TZYRSqlStatement &) = delete;
    TZYRSqlStatement &operator=(const TZYRSqlStatement &) = delete;

    TZYRSqlStatement &Bind(const char *aName, const QString &aValue);
    TZYRSqlStatement &Bind(const char *aName, const char *aValue) { return Bind(aName, QString::fromUtf8(aValue)); }
    TZYRSqlStatement &Bind(const char *aName, qint64 aValue);
    TZYRSqlStatement &Bind(const char *aName, qint32 aValue) { return Bind(aName, qint64(aValue)); }
    TZYRSqlStatement &Bind(const char *aName, quint32 aValue) { return Bind(aName, qint64(aValue)); }
    TZYRSqlStatement &Bind(const char *aName, bool aValue) { return Bind(aName, qint64(aValue ? 1 : 0)); }
    TZYRSqlStatement &Bind(const char *aName, double aValue);
    // A date/time as days since 30 December 1899; an invalid one is 0.
    TZYRSqlStatement &Bind(const char *aName, const QDateTime &aValue);
    TZYRSqlStatement &BindNull(const char *aName);

    // Steps to the next row: true when a row is there to read.
    bool Next();
    // Runs a statement that returns no rows; the number of rows it changed.
    quint32 Exec();
    // Makes the statement ready to run again (bindings are kept).
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int aIndex) const;
    int ColumnIndex(const QString &aName) const; // -1 when there is none
    bool IsNull(int aIndex) const;
    QString Text(int aIndex) const;
    // The text of a column as the engine holds it (UTF-8), valid until the
    // next step: for readers that keep many texts without converting them.
    QByteArrayView TextUtf8(int aIndex) const;
    qint64 Int64(int aIndex) const;
    double Real(int aIndex) const;

    bool IsNull(const char *aName) const { return IsNull(Column(aName)); }
    QString Text(const char *aName) const { return Text(Column(aName)); }
    qint64 Int64(const char *aName) const { return Int64(Column(aName)); }
    qint32 Int(const char *aName) const { return qint32(Int64(Column(aName))); }
    quint32 UInt(const char *aName) const { return quint32(Int64(Column(aName))); }
    bool Bool(const char *aName) const { return Int64(Column(aName)) != 0; }
    double Real(const char *aName) const { return Real(Column(aName)); }
    QDateTime DateTime(const char *aName) const;

private:
    int Parameter(const char *aName) const;
    int Column(const char *aName) const; // raises when the column is unknown
    QPointer<TZYRSqlConnection> fConnection;
    QString fSql;
    sqlite3_stmt *fStmt = nullptr;
    mutable QHash<QString, int> fColumns;
    // The statement may change a watched table (or the schema).
    bool fWritesWatched = false;
};

// Runs the enclosed changes as one transaction: Commit() makes them last,
// leaving the scope without it rolls them back. Inside a transaction already
// open it works under a savepoint: its own changes go back on failure, and
// the enclosing transaction decides for the whole.
class TZYRSqlTransaction {
public:
    explicit TZYRSqlTransaction(TZYRSqlConnection &aConnection);
    ~TZYRSqlTransaction();
    TZYRSqlTransaction(const TZYRSqlTransaction &) = delete;
    TZYRSqlTransaction &operator=(const TZYRSqlTransaction &) = delete;
    void Commit();

private:
    TZYRSqlConnection &fConnection;
    bool fDone = false;
    bool fNested = false;
};

// Runs a series of reads as one read transaction, so that they see one
// state of the file and the engine keeps its decrypted pages between them.
// Inside a transaction already open it does nothing.
class TZYRSqlReadTransaction {
public:
    explicit TZYRSqlReadTransaction(TZYRSqlConnection &aConnection);
    ~TZYRSqlReadTransaction();
    TZYRSqlReadTransaction(const TZYRSqlReadTransaction &) = delete;
    TZYRSqlReadTransaction &operator=(const TZYRSqlReadTransaction &) = delete;

private:
    TZYRSqlConnection &fConnection;
    bool fOwn = false;
};
