#pragma once
// The swap of the compacted copy of the database left by the last close
// ("Data/zyr_dbCOMPACTED.mdb") in place of the database at start.
//
// The copy is swapped in only when it is newer than the database, no hot
// journal lies beside the database and no other program holds a lock on it:
// a copy made before the database went on changing would throw away what
// changed since. A stale copy is set aside under a dated name (and logged);
// a locked database keeps the copy for the next start. Every move is a
// rename followed by a sync of the folder.
#include <QString>

enum TZYRSwapResult {
    srNoCopy,     // no compacted copy
    srSwapped,    // the copy is the database now; the old one is gone
    srKept,       // the database is in use: the copy waits for the next start
    srSetAside,   // the copy was stale; renamed aside (Detail: its new name)
    srRestored,   // the copy could not take the database's place: the database was put back
};

// The compacted copy's name: the database name without its last 4
// characters, then "COMPACTED.mdb".
QString ZYRCompactedName(const QString &aDataBaseFile);
// The backup name: the extension changed to ".BAK".
QString ZYRBackupName(const QString &aDataBaseFile);
// True when another program holds a lock on the database file.
bool ZYRDataBaseLocked(const QString &aDataBaseFile);
// True when a journal with content lies beside the database.
bool ZYRHotJournal(const QString &aDataBaseFile);
// A rename (replacing the target) followed by a sync of the target's folder.
bool ZYRDurableRename(const QString &aFrom, const QString &aTo);

TZYRSwapResult ZYRSwapCompactedCopy(const QString &aDataBaseFile, QString &aDetail);
