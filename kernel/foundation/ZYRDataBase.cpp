#include "ZYRDataBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace {

const QString c_CopyFailed = QStringLiteral("ZYRDatabase error:\r\nUnable to copy database for compact operation");

// Removes a database file together with a journal the engine may have left.
void RemoveDataBaseFile(const QString &aFileName) {
    QFile::remove(aFileName);
    QFile::remove(aFileName + QStringLiteral("-journal"));
    QFile::remove(aFileName + QStringLiteral("-wal"));
    QFile::remove(aFileName + QStringLiteral("-shm"));
}

// The write-ahead journal beside the file holds commits that the file itself
// does not yet when another connection still has the database open: they
// are folded into the file before the file alone is copied. False when they
// could not be.
bool JournalFolded(const QString &aFileName, const QString &aPassword) {
    const QFileInfo wal(aFileName + QStringLiteral("-wal"));
    if (!wal.exists() || wal.size() == 0)
        return true;
    try {
        TZYRSqlConnection connection;
        connection.Open(aFileName, aPassword);
        TZYRSqlStatement checkpoint(connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return checkpoint.Next() && checkpoint.Int64(0) == 0;
    } catch (const std::exception &) {
        return false;
    }
}

// Moves aFrom onto aTo, replacing aTo in one step.
bool ReplaceFile(const QString &aFrom, const QString &aTo) {
    return std::rename(QFile::encodeName(aFrom).constData(), QFile::encodeName(aTo).constData()) == 0;
}

} // namespace

TZYRCustomDataBase::TZYRCustomDataBase(QObject *aOwner) : QObject(aOwner) {
    fOwnConnection = new TZYRSqlConnection(this);
    fADOCOnnection = fOwnConnection;
}

TZYRCustomDataBase::~TZYRCustomDataBase() {
    // The own connection closes as it goes with the component's children;
    // a borrowed one belongs to its lender and stays as it is.
    if (fOwnConnection)
        fOwnConnection->Close();
}

void TZYRCustomDataBase::SetClock(TZYRClock Value) { fClock = std::move(Value); }

QDateTime TZYRCustomDataBase::Now() const { return ZYRDateTime::Now(fClock); }

bool TZYRCustomDataBase::GetOpenned() const { return fADOCOnnection && fADOCOnnection->Connected(); }

TZYRSqlConnection *TZYRCustomDataBase::OpenConnection() const { return GetOpenned() ? fADOCOnnection.data() : nullptr; }

void TZYRCustomDataBase::Assign(const QObject *Source) {
    const auto *source = qobject_cast<const TZYRCustomDataBase *>(Source);
    if (!source) {
        const char *from = Source ? Source->metaObject()->className() : "nil";
        throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                                .arg(QString::fromLatin1(from), QString::fromLatin1(metaObject()->className())));
    }
    fDBBackupPath = source->fDBBackupPath;
    fDBName = source->fDBName;
    fPassword = source->fPassword;
}

// ------------------------------------------------------------ schema

QString TZYRCustomDataBase::SchemaScript() {
    QFile file(QStringLiteral(":/zyr/schema/zyr_db.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw EZYRException(QStringLiteral("The database schema is missing"));
    return QString::fromUtf8(file.readAll());
}

void TZYRCustomDataBase::CreateDataBase(const QString &aFileName, const QString &aPassword) {
    if (aPassword.isEmpty())
        throw EZYRSqlError(QStringLiteral("A database password is required"), 23);
    if (QFileInfo::exists(aFileName))
        throw EZYRSqlError(QStringLiteral("The database file already exists: ") + aFileName, 1);
    // Built under a temporary name and renamed when complete, so that a
    // failure never leaves a half-made database under the final name.
    const QString building = aFileName + QStringLiteral(".new");
    RemoveDataBaseFile(building);
    try {
        TZYRSqlConnection connection;
        connection.Open(building, aPassword, true);
        connection.ExecuteScript(QStringLiteral("BEGIN IMMEDIATE;\n") + SchemaScript() + QStringLiteral("\nCOMMIT;"));
        connection.Close();
    } catch (...) {
        RemoveDataBaseFile(building);
        throw;
    }
    // QFile::rename never replaces an existing file: a file created
    // meanwhile under that name is kept.
    if (!QFile::rename(building, aFileName)) {
        RemoveDataBaseFile(building);
        throw EZYRSqlError(QStringLiteral("Unable to create the database file: ") + aFileName, 1);
    }
}

// -------------------------------------------------------- connection

bool TZYRCustomDataBase::Open() {
    if (!fADOCOnnection)
        return false;
    if (fADOCOnnection->Connected())
        fADOCOnnection->Close();
    fADOCOnnection->Open(fDBName, fPassword);
    if (fADOCOnnection->UserVersion() == 1) {
        TZYRSqlTransaction transaction(*fADOCOnnection);
        fADOCOnnection->Execute(QStringLiteral("REINDEX NOCASE"));
        fADOCOnnection->Execute(QStringLiteral("PRAGMA user_version = 2"));
        transaction.Commit();
    }
    return GetOpenned();
}

bool TZYRCustomDataBase::Close() {
    if (GetOpenned())
        fADOCOnnection->Close();
    return !GetOpenned();
}

quint32 TZYRCustomDataBase::ExecuteSQLAction(const QString &aSQL) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aSQL.isEmpty())
        return 0;
    return c->Execute(aSQL);
}

bool TZYRCustomDataBase::Compact() {
    if (GetOpenned()) {
        try {
            ExecuteSQLAction(c_SqlDeleteTickets);
        } catch (...) {
        }
        try {
            ExecuteSQLAction(c_SqlDeleteAccounts);
        } catch (...) {
        }
        Close();
    }
    const QString base = fDBName.left(fDBName.size() - 4);
    const QString copy = base + QStringLiteral("TOCOMPACT.mdb");
    const QString result = base + QStringLiteral("COMPACTED.mdb");
    const QString building = result + QStringLiteral(".new");

    RemoveDataBaseFile(copy);
    if (!QFileInfo::exists(fDBName) || !JournalFolded(fDBName, fPassword) || !QFile::copy(fDBName, copy)) {
        RemoveDataBaseFile(copy);
        throw EZYRException(c_CopyFailed);
    }
    try {
        RemoveDataBaseFile(building);
        {
            TZYRSqlConnection source;
            source.Open(copy, fPassword);
            source.ExportTo(building, fPassword);
        }
        QFile::remove(result + QStringLiteral("-journal"));
        if (!ReplaceFile(building, result))
            throw EZYRException(QStringLiteral("ZYRDatabase error:\r\nUnable to write the compacted database"));
    } catch (...) {
        RemoveDataBaseFile(building);
        RemoveDataBaseFile(result);
        RemoveDataBaseFile(copy);
        throw;
    }
    RemoveDataBaseFile(copy);
    return true;
}

bool TZYRCustomDataBase::Save(const QString &aSavePath) {
    if (aSavePath.isEmpty())
        return false;
    if (!QFileInfo(fDBName).isFile())
        return false;
    QString folder = aSavePath;
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return false;
    const bool wasOpen = GetOpenned();
    if (wasOpen)
        Close();
    if (!JournalFolded(fDBName, fPassword)) {
        if (wasOpen)
            Open();
        return false;
    }
    const QString target = folder + QLatin1Char('/') + Now().toString(QStringLiteral("dd-MM-yyyy-HH-mm-ss")) +
                           QStringLiteral(".bak");
    QFile::remove(target);
    const bool copied = QFile::copy(fDBName, target);
    if (wasOpen)
        Open();
    return copied;
}

bool TZYRCustomDataBase::Restore(const QDateTime &, const QDateTime &, const QString &) { return false; }

// ----------------------------------------------------------- helpers

quint32 TZYRCustomDataBase::SingleKey(TZYRSqlStatement &aStatement) {
    if (!aStatement.Next())
        return 0;
    const quint32 key = quint32(aStatement.Int64(0));
    return aStatement.Next() ? 0 : key;
}

bool TZYRCustomDataBase::ExactlyOneRow(TZYRSqlStatement &aStatement) {
    return aStatement.Next() && !aStatement.Next();
}

bool TZYRCustomDataBase::KeyExists(const QString &aTable, const QString &aKeyColumn, quint32 aID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT %1 FROM %2 WHERE %1 = :id LIMIT 2").arg(aKeyColumn, aTable));
    st.Bind(":id", aID);
    return ExactlyOneRow(st);
}

bool TZYRCustomDataBase::LinkExists(const QString &aSQL, quint32 aID1, quint32 aID2) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aID1 == 0 || aID2 == 0)
        return false;
    TZYRSqlStatement st(*c, aSQL);
    st.Bind(":id1", aID1).Bind(":id2", aID2);
    return st.Next();
}

void TZYRCustomDataBase::ReadLinkedItems(TZYRSqlConnection &aConnection, const QString &aOwnerTable,
                                         const QString &aKeyColumn, quint32 aID, TZYRApplications *aApplications,
                                         TZYRGames *aGames) {
    // The table and column names are this component's own, never outside input.
    // Links to an item that no longer exists are left out.
    TZYRSqlStatement applications(aConnection, QStringLiteral(
        "SELECT a.Application_ID, a.ApplicationName, a.CommandLine FROM [%1+Applications] l "
        "JOIN tblApplications a ON a.Application_ID = l.Application_ID WHERE l.%2 = :id1 ORDER BY l.rowid")
        .arg(aOwnerTable, aKeyColumn));
    applications.Bind(":id1", aID);
    while (applications.Next()) {
        auto a = std::make_unique<TZYRApplication>();
        a->SetApplicationID(quint32(applications.Int64(0)));
        a->SetApplicationName(applications.Text(1));
        a->SetCommandLine(applications.Text(2));
        aApplications->Add(a.release());
    }
    TZYRSqlStatement games(aConnection, QStringLiteral(
        "SELECT g.Game_ID, g.GameName, g.CommandLine, g.Description FROM [%1+Games] l "
        "JOIN tblGames g ON g.Game_ID = l.Game_ID WHERE l.%2 = :id1 ORDER BY l.rowid")
        .arg(aOwnerTable, aKeyColumn));
    games.Bind(":id1", aID);
    while (games.Next()) {
        auto g = std::make_unique<TZYRGame>();
        g->SetGameID(quint32(games.Int64(0)));
        g->SetGameName(games.Text(1));
        g->SetCommandLine(games.Text(2));
        g->SetDescription(games.Text(3));
        aGames->Add(g.release());
    }
}

void TZYRCustomDataBase::CopyLinkedItems(TZYRApplications *aApplications, TZYRGames *aGames,
                                         const TZYRApplications *aStoredApplications, const TZYRGames *aStoredGames) {
    if (aApplications) {
        aApplications->Clear();
        for (int i = 0; i < aStoredApplications->Count(); ++i) {
            auto *a = new TZYRApplication;
            a->Copy(aStoredApplications->Application(i));
            aApplications->Add(a);
        }
    }
    if (aGames) {
        aGames->Clear();
        for (int i = 0; i < aStoredGames->Count(); ++i) {
            auto *g = new TZYRGame;
            g->Copy(aStoredGames->Game(i));
            aGames->Add(g);
        }
    }
}

quint32 TZYRCustomDataBase::ExecuteWithIDs(const QString &aSQL, quint32 aID1, quint32 aID2) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return 0;
    TZYRSqlStatement st(*c, aSQL);
    st.Bind(":id1", aID1);
    if (aSQL.contains(QStringLiteral(":id2")))
        st.Bind(":id2", aID2);
    return st.Exec();
}
