/*
 * Takes a database file through its life: building it from the schema, opening and upgrading it,
 * backing it up and writing a compacted copy. Work on the live data goes through fADOCOnnection,
 * which may be absent or closed; the lookup helpers then answer 0 or false instead of raising.
 * File copies need the connection closed and the write-ahead journal folded in first, because the
 * main file alone is copied. The applications and games linked to groups and machines are read in
 * one query and kept in memory until the connection's change stamp moves.
 */
#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString c_CopyFailed = QStringLiteral("ZYRDatabase error:\r\nUnable to copy database for compact operation");

// Removes a database file together with a journal the engine may have left.
void RemoveDataBaseFile(const QString &aFileName) {
    // Results are ignored: removing a name that does not exist merely returns false, so this can
    // run before any of the files exist.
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
    // No journal, or an empty one, leaves nothing to fold, and the database need not be opened at
    // all.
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
    // QFile::rename would refuse an existing target, so the C function is used.
    return std::rename(QFile::encodeName(aFrom).constData(), QFile::encodeName(aTo).constData()) == 0;
}

} // namespace

// The component starts on a connection of its own, held as a child object. fADOCOnnection is the
// one the methods use, and it may point elsewhere later.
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

// A missing connection counts as closed, so callers need one test for both cases.
bool TZYRCustomDataBase::GetOpenned() const { return fADOCOnnection && fADOCOnnection->Connected(); }

TZYRSqlConnection *TZYRCustomDataBase::OpenConnection() const { return GetOpenned() ? fADOCOnnection.data() : nullptr; }

void TZYRCustomDataBase::Assign(const QObject *Source) {
    // A null Source also fails the cast, and the message then names it "nil".
    const auto *source = qobject_cast<const TZYRCustomDataBase *>(Source);
    if (!source) {
        const char *from = Source ? Source->metaObject()->className() : "nil";
        throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                                .arg(QString::fromLatin1(from), QString::fromLatin1(metaObject()->className())));
    }
    // Only the settings are taken over. The connection is left alone, so one already open stays on
    // its old file until the next Open.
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
    // Both conditions are checked before anything is written, so a refused call leaves the disk as
    // it was.
    if (aPassword.isEmpty())
        throw EZYRSqlError(QStringLiteral("A database password is required"), 23);
    if (QFileInfo::exists(aFileName))
        throw EZYRSqlError(QStringLiteral("The database file already exists: ") + aFileName, 1);
    // Built under a temporary name and renamed when complete, so that a
    // failure never leaves a half-made database under the final name.
    const QString building = aFileName + QStringLiteral(".new");
    // Clears what an interrupted earlier attempt may have left under the temporary name.
    RemoveDataBaseFile(building);
    try {
        TZYRSqlConnection connection;
        connection.Open(building, aPassword, true);
        // One transaction around the whole script, so the schema is committed as a unit.
        connection.ExecuteScript(QStringLiteral("BEGIN IMMEDIATE;\n") + SchemaScript() + QStringLiteral("\nCOMMIT;"));
        // Closed before the rename, so that the engine has finished with the file under its
        // temporary name.
        connection.Close();
    } catch (...) {
        // The connection is local to the try block and so already destroyed here, before its files
        // are removed.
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
    // Opening again is a reopening, which picks up a changed fDBName or fPassword.
    if (fADOCOnnection->Connected())
        fADOCOnnection->Close();
    fADOCOnnection->Open(fDBName, fPassword);
    // Upgrades version 1 to 2 by rebuilding the indexes that use the NOCASE collation. The rebuild
    // and the new number share a transaction, so version 2 is recorded only along with the
    // rebuild, and later openings skip this step.
    if (fADOCOnnection->UserVersion() == 1) {
        TZYRSqlTransaction transaction(*fADOCOnnection);
        fADOCOnnection->Execute(QStringLiteral("REINDEX NOCASE"));
        fADOCOnnection->Execute(QStringLiteral("PRAGMA user_version = 2"));
        transaction.Commit();
    }
    const bool opened = GetOpenned();
    if (opened)
        emit Opened();
    return opened;
}

// Answers whether the database is closed afterwards, so it is true for one that was not open.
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
        // Each purge has its own try block: if one fails, the other still runs and the compaction
        // goes on. A database that is not open is compacted without purging.
        try {
            ExecuteSQLAction(c_SqlDeleteTickets);
        } catch (...) {
        }
        try {
            ExecuteSQLAction(c_SqlDeleteAccounts);
        } catch (...) {
        }
        // Compact does not reopen the database; a caller that still needs it must call Open.
        Close();
    }
    // Drops a four-character extension: "zyr.mdb" gives "zyrTOCOMPACT.mdb" and "zyrCOMPACTED.mdb".
    // The result is a separate file, and fDBName itself is not replaced.
    const QString base = fDBName.left(fDBName.size() - 4);
    const QString copy = base + QStringLiteral("TOCOMPACT.mdb");
    const QString result = base + QStringLiteral("COMPACTED.mdb");
    const QString building = result + QStringLiteral(".new");

    RemoveDataBaseFile(copy);
    // The order matters: folding comes before copying, or commits still in the journal would be
    // absent from the copy.
    if (!QFileInfo::exists(fDBName) || !JournalFolded(fDBName, fPassword) || !QFile::copy(fDBName, copy)) {
        RemoveDataBaseFile(copy);
        throw EZYRException(c_CopyFailed);
    }
    try {
        RemoveDataBaseFile(building);
        {
            // The inner block ends the connection to the copy before the files are renamed and
            // removed. Exporting from the copy leaves the database file itself out of this step.
            TZYRSqlConnection source;
            source.Open(copy, fPassword);
            source.ExportTo(building, fPassword);
        }
        // The engine would take a rollback journal left beside an older result as belonging to the
        // new file.
        QFile::remove(result + QStringLiteral("-journal"));
        if (!ReplaceFile(building, result))
            throw EZYRException(QStringLiteral("ZYRDatabase error:\r\nUnable to write the compacted database"));
    } catch (...) {
        // After a failure in this stage no result remains, not even one from an earlier run.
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
    // Strips trailing separators but keeps a lone one, so "backup//" becomes "backup" while "/"
    // stays the root.
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    // mkdir makes one level only, so the parent folder must already exist.
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return false;
    // The database is closed while its file is copied. Each way out below reopens it if it was
    // open, and a successful Open emits Opened again.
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
    // QFile::copy does not overwrite. Names are exact to the second, so a second backup within the
    // same second replaces the first.
    QFile::remove(target);
    const bool copied = QFile::copy(fDBName, target);
    if (wasOpen)
        Open();
    return copied;
}

bool TZYRCustomDataBase::Restore(const QDateTime &, const QDateTime &, const QString &) { return false; }

// ----------------------------------------------------------- helpers

quint32 TZYRCustomDataBase::SingleKey(TZYRSqlStatement &aStatement) {
    // 0 stands for no row and also for more than one: a lone 5 gives 5, but 5 followed by 6 gives
    // 0, as the key would be ambiguous.
    if (!aStatement.Next())
        return 0;
    const quint32 key = quint32(aStatement.Int64(0));
    return aStatement.Next() ? 0 : key;
}

// Steps past the row while counting, so the caller cannot read its columns afterwards.
bool TZYRCustomDataBase::ExactlyOneRow(TZYRSqlStatement &aStatement) {
    return aStatement.Next() && !aStatement.Next();
}

// SQL parameters can stand for values but not for names, so table and column go into the text and
// must be names fixed in the code. LIMIT 2 is enough to tell one row from several.
bool TZYRCustomDataBase::KeyExists(const QString &aTable, const QString &aKeyColumn, quint32 aID) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return false;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT %1 FROM %2 WHERE %1 = :id LIMIT 2").arg(aKeyColumn, aTable));
    st.Bind(":id", aID);
    return ExactlyOneRow(st);
}

// aSQL must contain both :id1 and :id2. An ID of 0 means no record here, and one matching row or
// more counts as a link.
bool TZYRCustomDataBase::LinkExists(const QString &aSQL, quint32 aID1, quint32 aID2) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aID1 == 0 || aID2 == 0)
        return false;
    TZYRSqlStatement st(*c, aSQL);
    st.Bind(":id1", aID1).Bind(":id2", aID2);
    return st.Next();
}

// A null ID pointer skips that side, leaving its lists as they were. Rows are appended, so the
// caller passes empty lists.
void TZYRCustomDataBase::ReadLinkedLists(TZYRSqlConnection &aConnection, const quint32 *aGroupID,
                                         const quint32 *aMachineID, TZYRLinkedLists &aGroup,
                                         TZYRLinkedLists &aMachine) {
    // The four lists in one statement: each row says its list (0 to 3) and
    // its link's row number, which gives the order the links were written
    // in. The rows are put in that order here: a sort in the statement
    // would cost more than the reads. Links to an item that no longer
    // exists are left out.
    TZYRSqlStatement st(aConnection, QStringLiteral(
        "SELECT 0, l.rowid, a.Application_ID, a.ApplicationName, a.CommandLine, NULL FROM [tblGroups+Applications] l "
        "JOIN tblApplications a ON a.Application_ID = l.Application_ID WHERE l.Group_ID = :group "
        "UNION ALL SELECT 1, l.rowid, g.Game_ID, g.GameName, g.CommandLine, g.Description FROM [tblGroups+Games] l "
        "JOIN tblGames g ON g.Game_ID = l.Game_ID WHERE l.Group_ID = :group "
        "UNION ALL SELECT 2, l.rowid, a.Application_ID, a.ApplicationName, a.CommandLine, NULL "
        "FROM [tblMachines+Applications] l "
        "JOIN tblApplications a ON a.Application_ID = l.Application_ID WHERE l.Machine_ID = :machine "
        "UNION ALL SELECT 3, l.rowid, g.Game_ID, g.GameName, g.CommandLine, g.Description FROM [tblMachines+Games] l "
        "JOIN tblGames g ON g.Game_ID = l.Game_ID WHERE l.Machine_ID = :machine"));
    // A record not asked for matches no link (null equals nothing).
    if (aGroupID)
        st.Bind(":group", *aGroupID);
    else
        st.BindNull(":group");
    if (aMachineID)
        st.Bind(":machine", *aMachineID);
    else
        st.BindNull(":machine");
    // List is the number of the query's branch and Place the row number of the link within its
    // table.
    struct TLink {
        qint64 List, Place;
        TZYRLinkedItem Item;
    };
    std::vector<TLink> links;
    while (st.Next()) {
        const qint64 list = st.Int64(0);
        TLink link{list, st.Int64(1), {quint32(st.Int64(2)), st.Text(3), st.Text(4), QString()}};
        // The two application branches select NULL in this column, only to match the column count
        // of the game branches.
        if (list == 1 || list == 3)
            link.Item.Description = st.Text(5);
        links.push_back(std::move(link));
    }
    // Sorted by list, then by place: (1,7), (0,9), (0,4) becomes (0,4), (0,9), (1,7). The loop
    // below then fills each list in the order its links were written.
    std::sort(links.begin(), links.end(), [](const TLink &aLeft, const TLink &aRight) {
        return aLeft.List != aRight.List ? aLeft.List < aRight.List : aLeft.Place < aRight.Place;
    });
    for (TLink &link : links) {
        switch (link.List) {
        case 0: aGroup.Applications.push_back(std::move(link.Item)); break;
        case 1: aGroup.Games.push_back(std::move(link.Item)); break;
        case 2: aMachine.Applications.push_back(std::move(link.Item)); break;
        default: aMachine.Games.push_back(std::move(link.Item)); break;
        }
    }
}

// Drops the lists but not the remembered connection and stamp; iterators into either hash are
// invalid afterwards.
void TZYRCustomDataBase::ForgetLinkedLists() {
    fLinkedLists.Groups.clear();
    fLinkedLists.Machines.clear();
}

namespace {

// Groups and workstations whose lists are kept at most; past it the kept
// lists start again (a room has a few dozen of each).
constexpr qsizetype c_KeptLists = 4096;

} // namespace

// Fills the lists of a group, a machine or both, from memory where possible. Items are added to
// what the objects already hold, so the caller passes them with empty lists.
void TZYRCustomDataBase::ReadGroupAndMachineLinks(TZYRSqlConnection &aConnection, TZYRGroup *aGroup,
                                                  TZYRMachine *aMachine) {
    if (!aGroup && !aMachine)
        return;
    TZYRLinkedListsCache &kept = fLinkedLists;
    // On a different connection nothing kept applies, and the tables the query reads must be
    // watched there before its stamp can reflect changes to them.
    if (kept.Connection != &aConnection) {
        ForgetLinkedLists();
        for (const char *table : {"tblGroups+Applications", "tblGroups+Games", "tblMachines+Applications",
                                  "tblMachines+Games", "tblApplications", "tblGames"})
            aConnection.WatchTable(QString::fromLatin1(table));
        kept.Connection = &aConnection;
    }
    // The one check of what is kept: a change of its tables through the
    // connection, a commit of anyone else, a reopening.
    const quint64 stamp = aConnection.ChangeStamp();
    // The size is tested before this call inserts, so 4096 kept entries may grow to 4098 and are
    // dropped at the next call.
    if (kept.Stamp != stamp || kept.Groups.size() + kept.Machines.size() > c_KeptLists) {
        ForgetLinkedLists();
        kept.Stamp = stamp;
    }
    const quint32 groupID = aGroup ? aGroup->GroupID() : 0;
    const quint32 machineID = aMachine ? aMachine->MachineID() : 0;
    // The end iterator marks both "not asked for" and "not kept"; readGroup and readMachine tell
    // these apart.
    auto group = aGroup ? kept.Groups.constFind(groupID) : kept.Groups.cend();
    auto machine = aMachine ? kept.Machines.constFind(machineID) : kept.Machines.cend();
    const bool readGroup = aGroup && group == kept.Groups.cend();
    const bool readMachine = aMachine && machine == kept.Machines.cend();
    TZYRLinkedLists readGroupLists, readMachineLists;
    if (readGroup || readMachine) {
        // Asks only for what is absent: with the group kept and the machine not, the group pointer
        // is null and its branches give no rows.
        ReadLinkedLists(aConnection, readGroup ? &groupID : nullptr, readMachine ? &machineID : nullptr,
                        readGroupLists, readMachineLists);
        // Lists that the open transaction changed may yet be rolled back:
        // they are not kept.
        if (!aConnection.WatchedChangePending()) {
            // Inserting moves the local lists away, so the iterator is set to the new entry and
            // used from here on.
            if (readGroup)
                group = kept.Groups.insert(groupID, std::move(readGroupLists));
            if (readMachine)
                machine = kept.Machines.insert(machineID, std::move(readMachineLists));
        }
    }
    // Builds new objects on each call, so that callers can change theirs without touching the kept
    // lists.
    const auto add = [](const TZYRLinkedLists &aLists, TZYRApplications *aApplications, TZYRGames *aGames) {
        for (const TZYRLinkedItem &item : aLists.Applications) {
            auto *a = new TZYRApplication;
            a->SetApplicationID(item.ID);
            a->SetApplicationName(item.Name);
            a->SetCommandLine(item.CommandLine);
            aApplications->Add(a);
        }
        for (const TZYRLinkedItem &item : aLists.Games) {
            auto *g = new TZYRGame;
            g->SetGameID(item.ID);
            g->SetGameName(item.Name);
            g->SetCommandLine(item.CommandLine);
            g->SetDescription(item.Description);
            aGames->Add(g);
        }
    };
    if (aGroup) {
        // The iterator is still at the end when the lists were read but not kept; the local ones
        // then serve this call alone.
        const TZYRLinkedLists &lists = group != kept.Groups.cend() ? *group : readGroupLists;
        add(lists, aGroup->AllowedApplications(), aGroup->AllowedGames());
    }
    if (aMachine) {
        const TZYRLinkedLists &lists = machine != kept.Machines.cend() ? *machine : readMachineLists;
        add(lists, aMachine->Applications(), aMachine->Games());
    }
}

// A null destination is skipped, but one that is given needs its stored list too. The two must be
// different objects, since the destination is cleared before the copying starts.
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

// The statement must contain :id1, while :id2 is bound only if the text mentions it. A closed
// database gives 0, the same as a statement that affected nothing.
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
