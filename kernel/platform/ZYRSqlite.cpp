#include "ZYRSqlite.h"

#ifdef ZYR_PLAIN_SQLITE
#include <sqlite3.h>
#else
#include <sqlcipher/sqlite3.h>
#endif

#include <QFile>

#include <atomic>

#include "ZYRDateTime.h"

namespace {

// Letter case aside as a French reader sees it: the letters of ASCII, of
// Latin-1 and of Latin Extended-A fold to their lower case (É = é, Œ = œ,
// Ÿ = ÿ); accents still count (e differs from é), and every other
// character stands for itself.
char32_t FoldLatin(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1; // upper case even, lower case odd
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c; // upper case odd, lower case even
    if (c == 0x178)
        return 0xFF;
    return c;
}

// The next character of UTF-8 text; a byte that starts no valid sequence
// stands for itself, so that any text has one reading.
char32_t NextChar(const unsigned char *&p, const unsigned char *end) {
    const unsigned char b = *p++;
    int more = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
    if (b < 0x80 || more == 0 || end - p < more)
        return b;
    char32_t c = b & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return b;
        c = (c << 6) | (p[i] & 0x3F);
    }
    p += more;
    return c;
}

// The NOCASE collation of every connection: texts compared character by
// character after FoldLatin; of two texts equal up to the end of one, the
// shorter comes first. For ASCII text it orders as SQLite's own NOCASE.
int CompareFolded(void *, int aLength1, const void *aText1, int aLength2, const void *aText2) {
    auto *p1 = static_cast<const unsigned char *>(aText1);
    auto *p2 = static_cast<const unsigned char *>(aText2);
    const unsigned char *end1 = p1 + aLength1;
    const unsigned char *end2 = p2 + aLength2;
    while (p1 < end1 && p2 < end2) {
        char32_t c1, c2;
        if (*p1 < 0x80 && *p2 < 0x80) {
            c1 = FoldLatin(*p1++);
            c2 = FoldLatin(*p2++);
        } else {
            c1 = FoldLatin(NextChar(p1, end1));
            c2 = FoldLatin(NextChar(p2, end2));
        }
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
    }
    return p1 < end1 ? 1 : p2 < end2 ? -1 : 0;
}

// NOCASE as the engine has it: ASCII letters folded, bytes compared
// unsigned, the shorter of two texts equal up to its end first.
int CompareAscii(void *, int aLength1, const void *aText1, int aLength2, const void *aText2) {
    auto *p1 = static_cast<const unsigned char *>(aText1);
    auto *p2 = static_cast<const unsigned char *>(aText2);
    const int n = aLength1 < aLength2 ? aLength1 : aLength2;
    for (int i = 0; i < n; ++i) {
        const unsigned char c1 = p1[i] >= 'A' && p1[i] <= 'Z' ? p1[i] + 32 : p1[i];
        const unsigned char c2 = p2[i] >= 'A' && p2[i] <= 'Z' ? p2[i] + 32 : p2[i];
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
    }
    return aLength1 - aLength2;
}

int RegisterFold(sqlite3 *aDb) {
    return sqlite3_create_collation_v2(aDb, "NOCASE", SQLITE_UTF8, nullptr, CompareFolded, nullptr);
}

} // namespace

namespace {

QString EngineMessage(sqlite3 *aDb, int aRc) {
    if (aDb)
        return QString::fromUtf8(sqlite3_errmsg(aDb));
    return QString::fromUtf8(sqlite3_errstr(aRc));
}

// Rows changed by the statement that just completed: its own count, or,
// when it changed nothing directly (a change through a view), the rows its
// triggers changed.
quint32 ChangedRows(sqlite3 *aDb, int aTotalBefore) {
    const int total = sqlite3_total_changes(aDb) - aTotalBefore;
    if (total <= 0)
        return 0;
    const int direct = sqlite3_changes(aDb);
    return quint32(direct > 0 ? direct : total);
}

} // namespace

// ------------------------------------------------------------ connection

TZYRSqlConnection::TZYRSqlConnection(QObject *aOwner) : QObject(aOwner) {}

TZYRSqlConnection::~TZYRSqlConnection() { Close(); }

bool TZYRSqlConnection::Encrypting() {
#ifdef ZYR_PLAIN_SQLITE
    return false;
#else
    return true;
#endif
}

void TZYRSqlConnection::Check(int aRc) const {
    if (aRc != SQLITE_OK && aRc != SQLITE_ROW && aRc != SQLITE_DONE)
        throw EZYRSqlError(EngineMessage(fDb, aRc), aRc);
}

sqlite3 *TZYRSqlConnection::OpenHandle(const QString &aFileName, const QString &aPassword, int aFlags,
                                       bool aUntrusted) {
    Close();
    if (aPassword.isEmpty())
        throw EZYRSqlError(QStringLiteral("A database password is required"), SQLITE_AUTH);
    const QByteArray name = QFile::encodeName(aFileName);
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &db, aFlags, nullptr);
    const auto fail = [&db](int aRc, const QString &aSuffix) {
        const QString msg = EngineMessage(db, aRc);
        sqlite3_close(db);
        throw EZYRSqlError(msg + aSuffix, aRc);
    };
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral(": ") + aFileName);
    if (aUntrusted) {
        // Nothing of the file's own runs: no trigger fires, and where the
        // engine knows them, its defensive and untrusted-schema settings.
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
#ifdef SQLITE_DBCONFIG_DEFENSIVE
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
#endif
#ifdef SQLITE_DBCONFIG_TRUSTED_SCHEMA
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
#endif
    }
#ifndef ZYR_PLAIN_SQLITE
    const QByteArray key = aPassword.toUtf8();
    rc = sqlite3_key(db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        fail(rc, QString());
#endif
    // Reading the schema proves that the password opens the file.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QString());
    rc = RegisterFold(db);
    if (rc != SQLITE_OK)
        fail(rc, QString());
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void TZYRSqlConnection::Opened(sqlite3 *aDb, const QString &aFileName, bool aUntrusted) {
    fDb = aDb;
    fFileName = aFileName;
    fUntrusted = aUntrusted;
    fWatchedPending = false;
    fDataVersion = -1;
    fWatchStamp = fOutsideStamp = NewStamp();
    sqlite3_rollback_hook(aDb, OnRollback, this);
    sqlite3_set_authorizer(aDb, Authorize, this);
}

void TZYRSqlConnection::Open(const QString &aFileName, const QString &aPassword, bool aCreate) {
    sqlite3 *db = OpenHandle(aFileName, aPassword, SQLITE_OPEN_READWRITE | (aCreate ? SQLITE_OPEN_CREATE : 0), false);
    // Pages are decrypted as they are read, and one read again costs a read
    // of the file and its decryption: keep up to 64 MB of them, so that the
    // accounts and tickets of a large room stay decrypted once read (the
    // cache only grows as pages are read).
    sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    // A write-ahead journal synced at every commit: a commit costs one sync
    // of the journal (the rollback journal costs three), a transaction is on
    // the disk once its commit returned, and readers (the viewers) never
    // wait for the console's writes nor the console for them.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_extended_result_codes(db, 0);
    Opened(db, aFileName, false);
}

void TZYRSqlConnection::OpenUntrusted(const QString &aFileName, const QString &aPassword) {
    sqlite3 *db = OpenHandle(aFileName, aPassword, SQLITE_OPEN_READWRITE, true);
    // Every page's cells checked as they are read; no write of any kind.
    sqlite3_exec(db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
    sqlite3_extended_result_codes(db, 0);
    Opened(db, aFileName, true);
}

void TZYRSqlConnection::UseAsciiNoCase() {
    if (!fDb)
        throw EZYRSqlError(QStringLiteral("Database connection is closed"), SQLITE_MISUSE);
    FinalizeIdle(); // statements prepared with the former collation
    Check(sqlite3_create_collation_v2(fDb, "NOCASE", SQLITE_UTF8, nullptr, CompareAscii, nullptr));
}

bool TZYRSqlConnection::Watched(const char *aTable) const {
    for (const QByteArray &table : fWatched)
        if (qstricmp(table.constData(), aTable) == 0)
            return true;
    return false;
}

quint64 TZYRSqlConnection::NewStamp() {
    // One sequence for every connection (of any thread): a stamp is never
    // given twice.
    static std::atomic<quint64> s_Stamps{0};
    return ++s_Stamps;
}

void TZYRSqlConnection::WatchTable(const QString &aTable) {
    const QByteArray name = aTable.toUtf8();
    if (Watched(name.constData()))
        return;
    fWatched.push_back(name);
    fWatchStamp = NewStamp();
    // Statements prepared before the watch do not know whether they change
    // the table: the idle ones go, and setting the authorizer again makes
    // those in use prepare anew (and be told) at their next step.
    FinalizeIdle();
    if (fDb)
        sqlite3_set_authorizer(fDb, Authorize, this);
}

void TZYRSqlConnection::ReadOutsideChanges() {
    if (!fDb)
        return;
    // The engine's data version changes with every commit of another
    // connection to the file, and only then.
    TZYRSqlStatement st(*this, QStringLiteral("PRAGMA data_version"));
    if (!st.Next())
        return;
    const qint64 version = st.Int64(0);
    if (version == fDataVersion)
        return;
    const bool first = fDataVersion < 0;
    fDataVersion = version;
    if (!first)
        fWatchStamp = fOutsideStamp = NewStamp();
}

quint64 TZYRSqlConnection::ChangeStamp() {
    ReadOutsideChanges();
    return fWatchStamp;
}

quint64 TZYRSqlConnection::OutsideStamp() {
    ReadOutsideChanges();
    return fOutsideStamp;
}

void TZYRSqlConnection::StatementsRan(bool aWatched) {
    if (!fDb)
        return;
    if (aWatched)
        fWatchStamp = NewStamp();
    // Once no transaction is open what it changed is either in the file or
    // undone; a COMMIT that failed leaves the transaction, and the flag, open.
    fWatchedPending = InTransaction() && (fWatchedPending || aWatched);
}

void TZYRSqlConnection::OnRollback(void *aConnection) {
    auto *c = static_cast<TZYRSqlConnection *>(aConnection);
    if (c->fWatchedPending)
        c->fWatchStamp = NewStamp();
    c->fWatchedPending = false;
}

int TZYRSqlConnection::Authorize(void *aConnection, int aAction, const char *a1, const char *a2, const char *,
                                 const char *) {
    auto *c = static_cast<TZYRSqlConnection *>(aConnection);
    if (c->fUntrusted) {
        // A file from outside is only read: its rows, its schema, and the
        // few settings the checks read.
        switch (aAction) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
        case SQLITE_TRANSACTION:
            return SQLITE_OK;
        case SQLITE_PRAGMA:
            if (a1 && (qstricmp(a1, "integrity_check") == 0 || qstricmp(a1, "quick_check") == 0 ||
                       qstricmp(a1, "table_info") == 0 || (qstricmp(a1, "user_version") == 0 && !a2)))
                return SQLITE_OK;
            return SQLITE_DENY;
        default:
            return SQLITE_DENY;
        }
    }
    // Only looked at, never refused: a statement that may change a watched
    // table is marked when prepared, whatever it changes it through (its
    // text, a trigger, a deletion of every row at once), and so is every
    // change of the schema (a watched table dropped, renamed or created
    // again), whichever table it names.
    switch (aAction) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (a1 && c->Watched(a1))
            c->fWatchedWriteSeen = true;
        break;
    case SQLITE_PRAGMA:
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_TRANSACTION:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
    case SQLITE_FUNCTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_RECURSIVE:
        break;
    default: // CREATE, DROP, ALTER of any kind
        if (!c->fWatched.empty())
            c->fWatchedWriteSeen = true;
        break;
    }
    return SQLITE_OK;
}

void TZYRSqlConnection::FinalizeIdle() {
    for (const TZYRIdleStatement &idle : std::as_const(fIdle))
        sqlite3_finalize(idle.Stmt);
    fIdle.clear();
}

void TZYRSqlConnection::Close() {
    FinalizeIdle();
    if (!fDb)
        return;
    // Statements still prepared are finalised by their owners; close_v2
    // defers the close until they are. Nothing is told past the close.
    sqlite3_rollback_hook(fDb, nullptr, nullptr);
    sqlite3_set_authorizer(fDb, nullptr, nullptr);
    sqlite3_close_v2(fDb);
    fDb = nullptr;
    fUntrusted = false;
    fWatchedPending = false;
    fDataVersion = -1;
    fWatchStamp = fOutsideStamp = NewStamp();
}

quint32 TZYRSqlConnection::Execute(const QString &aSql) {
    TZYRSqlStatement st(*this, aSql);
    return st.Exec();
}

void TZYRSqlConnection::ExecuteScript(const QString &aSql) {
    if (!fDb)
        throw EZYRSqlError(QStringLiteral("Database connection is closed"), SQLITE_MISUSE);
    const QByteArray sql = aSql.toUtf8();
    char *err = nullptr;
    fWatchedWriteSeen = false;
    const int rc = sqlite3_exec(fDb, sql.constData(), nullptr, nullptr, &err);
    StatementsRan(fWatchedWriteSeen);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : EngineMessage(fDb, rc);
        sqlite3_free(err);
        throw EZYRSqlError(msg, rc);
    }
}

TZYRSqlStatement TZYRSqlConnection::Prepare(const QString &aSql) { return TZYRSqlStatement(*this, aSql); }

qint64 TZYRSqlConnection::LastInsertRowId() const { return fDb ? sqlite3_last_insert_rowid(fDb) : 0; }

bool TZYRSqlConnection::InTransaction() const { return fDb && sqlite3_get_autocommit(fDb) == 0; }

int TZYRSqlConnection::UserVersion() {
    TZYRSqlStatement st(*this, QStringLiteral("PRAGMA user_version"));
    return st.Next() ? int(st.Int64(0)) : 0;
}

void TZYRSqlConnection::ExportTo(const QString &aFileName, const QString &aPassword) {
    if (!fDb)
        throw EZYRSqlError(QStringLiteral("Database connection is closed"), SQLITE_MISUSE);
    if (aPassword.isEmpty())
        throw EZYRSqlError(QStringLiteral("A database password is required"), SQLITE_AUTH);
    const int version = UserVersion();
#ifdef ZYR_PLAIN_SQLITE
    // No export function in plain SQLite: copy page by page, then compact
    // the copy in place.
    {
        TZYRSqlConnection target;
        const QByteArray name = QFile::encodeName(aFileName);
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        target.fDb = db;
        target.Check(rc);
        target.Check(RegisterFold(db));
        sqlite3_backup *backup = sqlite3_backup_init(db, "main", fDb, "main");
        if (!backup)
            target.Check(sqlite3_errcode(db));
        rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            target.Check(rc == SQLITE_OK ? SQLITE_ERROR : rc);
        target.ExecuteScript(QStringLiteral("VACUUM"));
    }
#else
    {
        // An empty file is an empty database; attaching creates nothing on
        // a connection that was opened without the right to create files.
        QFile target(aFileName);
        if (target.exists() || !target.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            throw EZYRSqlError(QStringLiteral("unable to create database: ") + aFileName, SQLITE_CANTOPEN);
        target.close();
        TZYRSqlStatement attach(*this, QStringLiteral("ATTACH DATABASE :file AS zyrexport KEY :key"));
        attach.Bind(":file", aFileName).Bind(":key", aPassword);
        attach.Exec();
    }
    try {
        {
            TZYRSqlStatement exp(*this, QStringLiteral("SELECT sqlcipher_export('zyrexport')"));
            exp.Next();
        }
        ExecuteScript(QStringLiteral("PRAGMA zyrexport.user_version = %1").arg(version));
    } catch (...) {
        sqlite3_exec(fDb, "DETACH DATABASE zyrexport", nullptr, nullptr, nullptr);
        throw;
    }
    ExecuteScript(QStringLiteral("DETACH DATABASE zyrexport"));
#endif
}

// ------------------------------------------------------------- statement

TZYRSqlStatement::TZYRSqlStatement(TZYRSqlConnection &aConnection, const QString &aSql)
    : fConnection(&aConnection), fSql(aSql) {
    if (!aConnection.Connected())
        throw EZYRSqlError(QStringLiteral("Database connection is closed"), SQLITE_MISUSE);
    const auto idle = aConnection.fIdle.find(aSql);
    if (idle != aConnection.fIdle.end()) {
        fStmt = idle->Stmt;
        fColumns = std::move(idle->Columns);
        fWritesWatched = idle->WritesWatched;
        aConnection.fIdle.erase(idle);
        return;
    }
    const QByteArray sql = aSql.toUtf8();
    aConnection.fWatchedWriteSeen = false;
    const int rc = sqlite3_prepare_v2(aConnection.Handle(), sql.constData(), int(sql.size()) + 1, &fStmt, nullptr);
    fWritesWatched = aConnection.fWatchedWriteSeen;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(fStmt);
        fStmt = nullptr;
        aConnection.Check(rc);
    }
    if (!fStmt) // an empty text
        throw EZYRSqlError(QStringLiteral("Empty statement"), SQLITE_MISUSE);
}

TZYRSqlStatement::~TZYRSqlStatement() {
    if (!fStmt)
        return;
    // Back to the connection it was prepared on, while that is still open
    // on the same file; otherwise freed.
    TZYRSqlConnection *c = fConnection;
    if (!c || c->fDb != sqlite3_db_handle(fStmt) || c->fIdle.contains(fSql)) {
        sqlite3_finalize(fStmt);
        return;
    }
    sqlite3_reset(fStmt);
    sqlite3_clear_bindings(fStmt);
    if (c->fIdle.size() >= TZYRSqlConnection::c_IdleStatements) {
        sqlite3_finalize(c->fIdle.begin()->Stmt);
        c->fIdle.erase(c->fIdle.begin());
    }
    if (fColumns.size() != sqlite3_column_count(fStmt))
        fColumns.clear(); // its columns were never all read, or they changed
    c->fIdle.insert(fSql, {fStmt, std::move(fColumns), fWritesWatched});
}

TZYRSqlStatement::TZYRSqlStatement(TZYRSqlStatement &&aOther) noexcept
    : fConnection(aOther.fConnection), fSql(std::move(aOther.fSql)), fStmt(aOther.fStmt),
      fColumns(std::move(aOther.fColumns)), fWritesWatched(aOther.fWritesWatched) {
    aOther.fStmt = nullptr;
}

int TZYRSqlStatement::Parameter(const char *aName) const {
    const int index = sqlite3_bind_parameter_index(fStmt, aName);
    if (index == 0)
        throw EZYRSqlError(QStringLiteral("Unknown parameter %1").arg(QString::fromUtf8(aName)), SQLITE_RANGE);
    return index;
}

TZYRSqlStatement &TZYRSqlStatement::Bind(const char *aName, const QString &aValue) {
    const QByteArray text = aValue.toUtf8();
    fConnection->Check(sqlite3_bind_text(fStmt, Parameter(aName), text.constData(), int(text.size()), SQLITE_TRANSIENT));
    return *this;
}

TZYRSqlStatement &TZYRSqlStatement::Bind(const char *aName, qint64 aValue) {
    fConnection->Check(sqlite3_bind_int64(fStmt, Parameter(aName), aValue));
    return *this;
}

TZYRSqlStatement &TZYRSqlStatement::Bind(const char *aName, double aValue) {
    fConnection->Check(sqlite3_bind_double(fStmt, Parameter(aName), aValue));
    return *this;
}

TZYRSqlStatement &TZYRSqlStatement::Bind(const char *aName, const QDateTime &aValue) {
    return Bind(aName, ZYRDateTime::ToDays(aValue));
}

TZYRSqlStatement &TZYRSqlStatement::BindNull(const char *aName) {
    fConnection->Check(sqlite3_bind_null(fStmt, Parameter(aName)));
    return *this;
}

bool TZYRSqlStatement::Next() {
    TZYRSqlConnection &c = *fConnection;
    // A statement prepared anew inside the step (the schema or the watch
    // changed) is told to the authorizer again.
    c.fWatchedWriteSeen = false;
    const int rc = sqlite3_step(fStmt);
    fWritesWatched = fWritesWatched || c.fWatchedWriteSeen;
    c.StatementsRan(fWritesWatched);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The step's own code is generic on older engines; reset gives the real one.
    const int real = sqlite3_reset(fStmt);
    fConnection->Check(real != SQLITE_OK ? real : rc);
    return false;
}

quint32 TZYRSqlStatement::Exec() {
    sqlite3 *db = fConnection->Handle();
    const int before = sqlite3_total_changes(db);
    while (Next()) {
    }
    return ChangedRows(db, before);
}

void TZYRSqlStatement::Reset() { sqlite3_reset(fStmt); }

int TZYRSqlStatement::ColumnCount() const { return sqlite3_column_count(fStmt); }

QString TZYRSqlStatement::ColumnName(int aIndex) const {
    return QString::fromUtf8(sqlite3_column_name(fStmt, aIndex));
}

int TZYRSqlStatement::ColumnIndex(const QString &aName) const {
    if (fColumns.isEmpty()) {
        const int n = ColumnCount();
        for (int i = n - 1; i >= 0; --i) // the first of equal names wins
            fColumns.insert(ColumnName(i).toLower(), i);
    }
    return fColumns.value(aName.toLower(), -1);
}

int TZYRSqlStatement::Column(const char *aName) const {
    const int index = ColumnIndex(QString::fromUtf8(aName));
    if (index < 0)
        throw EZYRSqlError(QStringLiteral("Unknown column %1").arg(QString::fromUtf8(aName)), SQLITE_RANGE);
    return index;
}

bool TZYRSqlStatement::IsNull(int aIndex) const { return sqlite3_column_type(fStmt, aIndex) == SQLITE_NULL; }

QString TZYRSqlStatement::Text(int aIndex) const {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(fStmt, aIndex));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(fStmt, aIndex));
}

QByteArrayView TZYRSqlStatement::TextUtf8(int aIndex) const {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(fStmt, aIndex));
    if (!text)
        return QByteArrayView();
    return QByteArrayView(text, sqlite3_column_bytes(fStmt, aIndex));
}

qint64 TZYRSqlStatement::Int64(int aIndex) const { return sqlite3_column_int64(fStmt, aIndex); }

double TZYRSqlStatement::Real(int aIndex) const { return sqlite3_column_double(fStmt, aIndex); }

QDateTime TZYRSqlStatement::DateTime(const char *aName) const { return ZYRDateTime::FromDays(Real(aName)); }

// ----------------------------------------------------------- transaction

TZYRSqlTransaction::TZYRSqlTransaction(TZYRSqlConnection &aConnection) : fConnection(aConnection) {
    if (aConnection.InTransaction()) {
        aConnection.ExecuteScript(QStringLiteral("SAVEPOINT zyr_nested"));
        fNested = true;
    } else {
        aConnection.ExecuteScript(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

TZYRSqlTransaction::~TZYRSqlTransaction() {
    if (fDone || !fConnection.Connected() || !fConnection.InTransaction())
        return;
    if (fNested)
        sqlite3_exec(fConnection.Handle(), "ROLLBACK TO zyr_nested; RELEASE zyr_nested", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(fConnection.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TZYRSqlTransaction::Commit() {
    if (fDone)
        return;
    fConnection.ExecuteScript(fNested ? QStringLiteral("RELEASE zyr_nested") : QStringLiteral("COMMIT"));
    fDone = true;
}

// ------------------------------------------------------ read transaction

TZYRSqlReadTransaction::TZYRSqlReadTransaction(TZYRSqlConnection &aConnection) : fConnection(aConnection) {
    if (aConnection.Connected() && !aConnection.InTransaction()) {
        aConnection.Execute(QStringLiteral("BEGIN"));
        fOwn = true;
    }
}

TZYRSqlReadTransaction::~TZYRSqlReadTransaction() {
    // Nothing was written: ending the transaction cannot lose anything.
    if (!fOwn || !fConnection.Connected() || !fConnection.InTransaction())
        return;
    try {
        fConnection.Execute(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(fConnection.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}
